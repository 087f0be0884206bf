// Runs a program as a child process for the end-to-end tests: arguments in,
// how it ended and both output streams out. The child can run as another
// user, under a file-size or process limit, without the leak checker, with
// stderr on a pseudo-terminal (so that a command draws its progress bar), be
// watched while it runs, signalled, and killed part-way through.

#ifndef KTVCAT_TESTS_SUPPORT_PROCESS_RUNNER_H_
#define KTVCAT_TESTS_SUPPORT_PROCESS_RUNNER_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ktvcat::test_support {

// Debian's "nobody" user and "nogroup" group.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

bool RunningAsRoot();

struct ProcessOptions {
  std::vector<std::string> argv{};  // argv[0] is the program's path
  // stderr is the slave side of a pseudo-terminal (openpty) instead of a pipe.
  bool stderr_terminal = false;
  // Run as this user and group (needs root); the supplementary groups are dropped.
  std::optional<uid_t> uid = std::nullopt;
  std::optional<gid_t> gid = std::nullopt;
  // RLIMIT_FSIZE of the child in bytes (ulimit -f). SIGXFSZ keeps its
  // default action (ending the process), as in a shell: a program that
  // wants a write beyond the limit to fail instead must ignore it itself.
  std::optional<unsigned long> file_size_limit = std::nullopt;
  // Send the child's stdout or stderr into this file instead of a pipe,
  // opened for writing without truncating it (as the shell's `1<>` does),
  // so that what the child writes lands on the file's first bytes.
  std::optional<std::string> stdout_file = std::nullopt;
  std::optional<std::string> stderr_file = std::nullopt;
  // RLIMIT_NPROC of the child: with 1 (and a uid other than root's) it
  // cannot create a single thread.
  std::optional<unsigned long> process_limit = std::nullopt;
  // RLIMIT_AS of the child in bytes (ulimit -v), for running out of memory.
  std::optional<unsigned long> address_space_limit = std::nullopt;
  // RLIMIT_NOFILE of the child: how many descriptors it may have open (those
  // above stderr that the test inherited are closed first).
  std::optional<unsigned long> open_files_limit = std::nullopt;
  // Adds detect_leaks=0 to ASAN_OPTIONS: under a process limit the leak
  // checker of a sanitizer build cannot start the thread it needs at exit.
  bool without_leak_check = false;
  // For RunProcess: send `kill_signal` `kill_delay` after this text first
  // appears on stderr.
  std::optional<std::string> kill_after_stderr = std::nullopt;
  std::chrono::milliseconds kill_delay{0};
  int kill_signal = 9;  // SIGKILL
  // How many times `kill_signal` is sent, one right after the other (closing
  // a terminal sends SIGHUP twice).
  int kill_signal_times = 1;
  // For RunProcess: the child is killed when it runs longer than this (also
  // after a signal sent on cue that did not end it); `timed_out` tells.
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};
};

struct ProcessResult {
  bool exited = false;  // ended by exit(); `exit_status` holds its status
  int exit_status = -1;
  int signal = 0;  // the signal that ended it, when it did not exit
  bool timed_out = false;
  bool killed_on_cue = false;  // kill_after_stderr appeared and kill_signal was sent
  std::chrono::milliseconds elapsed{0};
  std::string out;
  std::string err;
};

// One running child. Its stdin is /dev/null; stdout is a pipe.
class ChildProcess {
 public:
  // Starts the program. Throws std::runtime_error when it cannot be started
  // (a program that cannot be executed exits with status 127 instead).
  explicit ChildProcess(const ProcessOptions& options);
  // Kills and reaps a child still running.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads output until `seen(stderr so far)` is true, the child closes its
  // outputs, or `timeout` passes; returns whether `seen` became true.
  bool ReadUntil(const std::function<bool(const std::string& err)>& seen,
                 std::chrono::milliseconds timeout);
  // Whether the child has closed both of its outputs (it has ended, mostly).
  bool OutputsClosed() const { return out_fd_ < 0 && err_fd_ < 0; }
  void Signal(int signal_number);
  // Reads both outputs to their end and reaps the child.
  ProcessResult Wait();

 private:
  // One round of reading whatever is ready; false once both outputs are closed.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::chrono::steady_clock::time_point start_;
  ProcessResult result_;
};

// Runs the program to its end, applying `timeout` and `kill_after_stderr`.
// Throws std::runtime_error when the process cannot be started.
ProcessResult RunProcess(const ProcessOptions& options);

// Empty when `program` is an executable in a folder of PATH; otherwise a
// sentence that names the Debian package providing it, for a test to fail with.
std::string MissingProgramReason(const std::string& program);

// Runs `command` (its first word looked up on PATH) to its end and returns
// its standard output. Throws std::runtime_error with its standard error when
// it does not exit with status 0, and with MissingProgramReason when its
// program is not installed.
std::string CommandOutput(const std::vector<std::string>& command);

// Runs `body` in a forked child process and returns the text it returned.
// When the test runs as root, the child first becomes "nobody" (kNobody,
// kNoGroup, no supplementary groups), so that file permissions bind it as
// they bind a user. Throws std::runtime_error when the child cannot be
// started, cannot drop its privileges, or `body` throws (with its message).
std::string RunUnprivileged(const std::function<std::string()>& body);

// The path of the built ktvcat binary (KTVCAT_BIN_DIR/ktvcat).
std::string KtvcatPath();

// Options that run `ktvcat args...`, pipes for both outputs.
ProcessOptions KtvcatOptions(const std::vector<std::string>& args);

// Runs `ktvcat args...` to its end with pipes for both outputs.
ProcessResult RunKtvcat(const std::vector<std::string>& args);

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_SUPPORT_PROCESS_RUNNER_H_
