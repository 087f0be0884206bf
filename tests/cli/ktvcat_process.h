// Runs the built ktvcat binary as a child process for the end-to-end tests:
// arguments in, exit status and both output streams out. stderr can be a
// pseudo-terminal (openpty), so that the command draws its progress bar, and
// a running child can be watched and signalled.

#ifndef KTVCAT_TESTS_CLI_KTVCAT_PROCESS_H_
#define KTVCAT_TESTS_CLI_KTVCAT_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace ktvcat::testing {

// The path of the built binary (KTVCAT_BIN_DIR/ktvcat).
std::string KtvcatPath();

struct ProcessResult {
  int exit_status = -1;  // when the child exited
  int signal = 0;        // when a signal ended it
  std::string out;
  std::string err;
};

class KtvcatProcess {
 public:
  // Starts `KtvcatPath() args...`. With `stderr_terminal`, stderr is the slave
  // side of a pseudo-terminal, else a pipe; stdout is always a pipe.
  KtvcatProcess(const std::vector<std::string>& args, bool stderr_terminal);
  // Kills and reaps a child still running.
  ~KtvcatProcess();
  KtvcatProcess(const KtvcatProcess&) = delete;
  KtvcatProcess& operator=(const KtvcatProcess&) = delete;

  // Reads output until `seen(err so far)` is true or the child closes its
  // outputs or `timeout` passes; returns whether `seen` became true.
  bool ReadUntil(const std::function<bool(const std::string& err)>& seen,
                 std::chrono::milliseconds timeout);
  void Signal(int signal_number);
  // Reads both outputs to their end and reaps the child.
  ProcessResult Wait();

 private:
  // One round of reading whatever is ready; false once both outputs are closed.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  ProcessResult result_;
};

// Runs ktvcat to its end with pipes for both outputs.
ProcessResult RunKtvcat(const std::vector<std::string>& args);

}  // namespace ktvcat::testing

#endif  // KTVCAT_TESTS_CLI_KTVCAT_PROCESS_H_
