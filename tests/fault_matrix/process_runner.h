// Runs a program as a child process under the constraints that the fault
// matrix needs (another user, a file-size limit, a kill part-way through) and
// collects how it ended and what it wrote.

#ifndef KTVCAT_TESTS_FAULT_MATRIX_PROCESS_RUNNER_H_
#define KTVCAT_TESTS_FAULT_MATRIX_PROCESS_RUNNER_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ktvcat::testing {

struct ProcessOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  // Run as this user and group (needs root); the supplementary groups are dropped.
  std::optional<uid_t> uid;
  std::optional<gid_t> gid;
  // RLIMIT_FSIZE of the child in bytes. SIGXFSZ is ignored so that a write
  // beyond it fails with EFBIG, as on a full disk, instead of killing.
  std::optional<unsigned long> file_size_limit;
  // RLIMIT_NPROC of the child: with 1 (and a uid other than root's) it
  // cannot create a single thread.
  std::optional<unsigned long> process_limit;
  // Adds detect_leaks=0 to ASAN_OPTIONS: under a process limit the leak
  // checker of a sanitizer build cannot start the thread it needs at exit.
  bool without_leak_check = false;
  // Send `kill_signal` `kill_delay` after this text first appears on stderr.
  std::optional<std::string> kill_after_stderr;
  std::chrono::milliseconds kill_delay{0};
  int kill_signal = 9;  // SIGKILL
  // The child is killed when it runs longer than this; `timed_out` tells.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

struct ProcessResult {
  bool exited = false;  // ended by exit(); `exit_status` holds its status
  int exit_status = -1;
  int signal = 0;  // the signal that ended it, when it did not exit
  bool timed_out = false;
  bool killed_on_cue = false;  // kill_after_stderr appeared and kill_signal was sent
  std::chrono::milliseconds elapsed{0};
  std::string stdout_text;
  std::string stderr_text;
};

// Starts the program, feeds it no input, waits for its end. Throws
// std::runtime_error when the process cannot be started.
ProcessResult RunProcess(const ProcessOptions& options);

}  // namespace ktvcat::testing

#endif  // KTVCAT_TESTS_FAULT_MATRIX_PROCESS_RUNNER_H_
