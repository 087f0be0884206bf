/*
 * Starts programs as child processes, collects what they write and reports how they ended.
 * ChildProcess prepares arguments, environment and pipes before it forks; the child then redirects
 * its streams, applies limits, drops its user and calls execve. The parent gathers both outputs
 * through ReadSome, on which ReadUntil and Wait are built, and must drain them before it reaps the
 * child. RunProcess adds a deadline and a signal sent on cue. RunUnprivileged forks without exec,
 * to run a function of the test itself as another user.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace ktvcat::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// The message is built from errno, so nothing that may change errno can stand between the failed
// call and this one.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const ProcessOptions& options, char* const* argv, char* const* envp,
                            int out_fd, int err_fd) {
  // Standard input is /dev/null, so a child that reads it gets end of file at once. The files for
  // stdout and stderr are opened without O_CREAT and must already exist.
  const int null_fd = open("/dev/null", O_RDONLY);
  if (options.stdout_file) out_fd = open(options.stdout_file->c_str(), O_WRONLY);
  if (options.stderr_file) err_fd = open(options.stderr_file->c_str(), O_WRONLY);
  // dup2 clears close-on-exec on the new descriptor, so streams 0 to 2 survive execve while the
  // pipe ends they came from are closed by it.
  if (null_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 ||
      dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) {
    // Status 126 stands for a failed preparation and 127, below, for a failed execve; the parent
    // gets no other word of either.
    _exit(126);
  }
  if (options.file_size_limit) {
    // An ignored signal stays ignored across execve. With the default action restored, a write
    // beyond the limit kills the child instead of failing with EFBIG.
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit = {*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (options.address_space_limit) {
    const rlimit limit = {*options.address_space_limit, *options.address_space_limit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  // Must come after the dup2 calls, since everything from descriptor 3 up is closed, the original
  // pipe ends included.
  if (options.open_files_limit) {
    // Descriptors the test runner left open would count against the limit.
    if (close_range(3, ~0u, 0) != 0) _exit(126);
    const rlimit limit = {*options.open_files_limit, *options.open_files_limit};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  }
  if (options.process_limit) {
    const rlimit limit = {*options.process_limit, *options.process_limit};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
  }
  // The order matters: once setuid has given up root, setgroups and setgid would be refused. The
  // limits come earlier still, while root may raise a hard limit.
  if (options.gid || options.uid) {
    if (setgroups(0, nullptr) != 0) _exit(126);
    if (options.gid && setgid(*options.gid) != 0) _exit(126);
    if (options.uid && setuid(*options.uid) != 0) _exit(126);
  }
  // execve does not search PATH, so argv[0] must be a path. It returns only on failure.
  execve(argv[0], argv, envp);
  _exit(127);
}

// Never negative, because poll takes a negative timeout as "wait for ever". A remainder under one
// millisecond becomes 0.
std::chrono::milliseconds Until(Clock::time_point when) {
  return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()),
                  std::chrono::milliseconds(0));
}

// The child's stderr: a pseudo-terminal or a pipe, both ends close-on-exec
// (the child's copy is dup2-ed onto stderr). False with errno on failure.
bool OpenStderrChannel(bool terminal, int* read_fd, int* write_fd) {
  // openpty takes no close-on-exec flag, so fcntl sets it afterwards. If that fails, both
  // descriptors are already stored and the caller closes them.
  if (terminal) {
    return openpty(read_fd, write_fd, nullptr, nullptr, nullptr) == 0 &&
           fcntl(*read_fd, F_SETFD, FD_CLOEXEC) == 0 && fcntl(*write_fd, F_SETFD, FD_CLOEXEC) == 0;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  *read_fd = ends[0];
  *write_fd = ends[1];
  return true;
}

// The child's environment: this process's, with detect_leaks=0 added to
// ASAN_OPTIONS when `without_leak_check`. Prepared before fork, since the
// child may only make async-signal-safe calls.
std::vector<std::string> ChildEnvironment(const ProcessOptions& options) {
  std::vector<std::string> environment;
  bool asan_options_seen = false;
  // An existing entry is extended, not replaced: "ASAN_OPTIONS=a=1" becomes
  // "ASAN_OPTIONS=a=1:detect_leaks=0".
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
    if (options.without_leak_check && environment.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      environment.back() += ":detect_leaks=0";
      asan_options_seen = true;
    }
  }
  if (options.without_leak_check && !asan_options_seen) {
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  }
  return environment;
}

}  // namespace

namespace {

// Whether every folder above `program` lets others through and `program`
// lets others run it: what a child that drops to "nobody" needs to exec it.
bool OthersCanRun(const std::filesystem::path& program) {
  struct stat info;
  if (stat(program.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
  // For /root/build/tool this checks /root/build, /root and /. The break is needed because the
  // parent of "/" is "/" again; a relative path ends when its parent is empty.
  for (std::filesystem::path folder = program.parent_path(); !folder.empty();
       folder = folder.parent_path()) {
    if (stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
    if (folder == folder.root_path()) break;
  }
  return true;
}

// Copies of programs for children that run as another user, when the
// program sits in a tree closed to others (a build under root's 0700 home):
// one world-readable folder per test process, removed when it ends.
class RunnableCopies {
 public:
  // Runs at the normal end of the test process, as the one object is static. Forked children leave
  // through _exit or execve, so they never delete the folder under the parent.
  ~RunnableCopies() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  std::string For(const std::string& program) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (folder_.empty()) {
      std::string name =
          (std::filesystem::temp_directory_path() / "ktvcat-programs-XXXXXX").string();
      // mkdtemp replaces the X's in `name` and creates the folder with mode 0700, hence the chmod.
      // folder_ is set before the chmod, so the folder is removed even if that fails.
      Check(mkdtemp(name.data()) != nullptr, "mkdtemp");
      folder_ = name;
      Check(chmod(folder_.c_str(), 0755) == 0, "chmod");
    }
    const std::filesystem::path copy = folder_ / std::filesystem::path(program).filename();
    // A program is copied on its first use; later calls get the same copy.
    if (!std::filesystem::exists(copy)) {
      std::filesystem::copy_file(program, copy);
      std::filesystem::permissions(copy, std::filesystem::perms(0755));
    }
    return copy.string();
  }

 private:
  std::mutex mutex_;
  std::filesystem::path folder_;
};

// argv[0] itself, or a copy that `options.uid` can run.
std::string ProgramFor(const ProcessOptions& options) {
  const std::string& program = options.argv[0];
  // A copy is needed only when the child changes to another user who cannot reach or execute the
  // program where it is.
  if (!options.uid || *options.uid == geteuid() || OthersCanRun(program)) return program;
  static RunnableCopies copies;
  return copies.For(program);
}

}  // namespace

// All memory is allocated before the fork. The pointers in argv and envp refer to strings in
// `options`, `program` and `environment`, which must stay unchanged until then.
ChildProcess::ChildProcess(const ProcessOptions& options) {
  if (options.argv.empty()) throw std::invalid_argument("ChildProcess: no program to run");
  const std::string program = ProgramFor(options);
  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv[0] = const_cast<char*>(program.c_str());
  argv.push_back(nullptr);
  std::vector<std::string> environment = ChildEnvironment(options);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  Check(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
  int err_read = -1;
  int err_write = -1;
  const bool err_ready = OpenStderrChannel(options.stderr_terminal, &err_read, &err_write);
  // The close calls below may overwrite errno, which Check still needs. They are made by hand
  // because the destructor does not run when a constructor throws.
  const int saved_errno = errno;
  if (!err_ready) {
    for (int fd : {out_pipe[0], out_pipe[1], err_read, err_write}) {
      if (fd >= 0) close(fd);
    }
    errno = saved_errno;
    Check(false, options.stderr_terminal ? "openpty" : "pipe");
  }
  start_ = Clock::now();
  pid_ = fork();
  if (pid_ == 0) ExecChild(options, argv.data(), envp.data(), out_pipe[1], err_write);
  const int fork_errno = errno;
  // The parent must give up its write ends: while it held them, the pipes would never report end
  // of file and Wait would hang.
  close(out_pipe[1]);
  close(err_write);
  if (pid_ < 0) {
    close(out_pipe[0]);
    close(err_read);
    errno = fork_errno;
    Check(false, "fork");
  }
  out_fd_ = out_pipe[0];
  err_fd_ = err_read;
}

// A child nobody waited for is killed and reaped, so it neither runs on nor stays a zombie. After
// Wait pid_ is -1, and the test keeps kill from getting that value, which means every process it
// may signal.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// Returns true while an output is still open, even if the time ran out with nothing read. poll
// skips a negative descriptor, so a stream already closed does no harm.
bool ChildProcess::ReadSome(int timeout_ms) {
  if (OutputsClosed()) return false;
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready < 0 && errno == EINTR) return true;
  Check(ready >= 0, "poll");
  int* fd_of[2] = {&out_fd_, &err_fd_};
  std::string* text_of[2] = {&result_.out, &result_.err};
  for (int i = 0; i < 2; ++i) {
    if (*fd_of[i] < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    // One read per stream and call: poll has reported the descriptor, so this does not block, and
    // longer output is left for the next call.
    const ssize_t n = read(*fd_of[i], buffer, sizeof buffer);
    if (n > 0) {
      text_of[i]->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // End of a pipe, or EIO once the child has closed the terminal's slave side.
      close(*fd_of[i]);
      *fd_of[i] = -1;
    }
  }
  return !OutputsClosed();
}

bool ChildProcess::ReadUntil(const std::function<bool(const std::string& err)>& seen,
                             std::chrono::milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  // The text collected so far is tested first, so a cue that arrived during an earlier call is
  // found. When both outputs close, one last test covers what the final read brought.
  while (!seen(result_.err)) {
    const std::chrono::milliseconds left = Until(deadline);
    if (left.count() <= 0) return false;
    if (!ReadSome(static_cast<int>(left.count()))) return seen(result_.err);
  }
  return true;
}

void ChildProcess::Signal(int signal_number) {
  if (pid_ > 0) kill(pid_, signal_number);
}

ProcessResult ChildProcess::Wait() {
  // Reading comes before waitpid, since a child blocked on a full pipe would never exit. There is
  // no time limit: it lasts until both outputs are closed, also by any process that inherited
  // them.
  while (ReadSome(-1)) {
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) Check(errno == EINTR, "waitpid");
  // The pid is reaped and may be given to another process, so Signal and the destructor must no
  // longer use it.
  pid_ = -1;
  result_.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_);
  if (WIFEXITED(status)) {
    result_.exited = true;
    result_.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result_.signal = WTERMSIG(status);
  }
  return result_;
}

ProcessResult RunProcess(const ProcessOptions& options) {
  // One deadline covers the wait for the cue, the delay and the rest of the run. With a timeout of
  // 60 s and a cue after 10 s, about 50 s remain.
  const Clock::time_point deadline = Clock::now() + options.timeout;
  ChildProcess child(options);
  const auto never = [](const std::string&) { return false; };
  bool killed_on_cue = false;
  if (options.kill_after_stderr) {
    const std::string& cue = *options.kill_after_stderr;
    const bool cue_seen =
        child.ReadUntil([&](const std::string& err) { return err.find(cue) != std::string::npos; },
                        Until(deadline));
    if (cue_seen && Clock::now() < deadline) {
      // A predicate that never holds turns ReadUntil into a pause that keeps emptying the pipes,
      // so the child cannot stall on its output during the delay.
      child.ReadUntil(never, std::min(options.kill_delay, Until(deadline)));
      if (!child.OutputsClosed() && Clock::now() < deadline) {
        for (int i = 0; i < options.kill_signal_times; ++i) child.Signal(options.kill_signal);
        killed_on_cue = true;
      }
    }
  }
  child.ReadUntil(never, Until(deadline));
  // The watchdog also ends a child that outlives the signal sent on cue.
  const bool timed_out = !child.OutputsClosed();
  // The time counts as up when an output is still open at the deadline. The kill lets Wait, which
  // has no limit of its own, come to an end.
  if (timed_out) child.Signal(SIGKILL);
  ProcessResult result = child.Wait();
  result.killed_on_cue = killed_on_cue;
  result.timed_out = timed_out;
  return result;
}

namespace {

// Whether `program` is an executable file in a folder of PATH.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  size_t start = 0;
  // For "/bin:/usr/bin" (13 characters) the first ':' is at 4, giving "/bin"; the next search
  // finds none, is capped at 13 and gives "/usr/bin"; start is then 14 and the loop ends. Empty
  // entries are skipped.
  while (start <= folders.size()) {
    const size_t end = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, end - start);
    if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The Debian package that provides a program the tests call, for the message
// when it is missing.
std::string DebianPackageOf(const std::string& program) {
  if (program.rfind("mdb-", 0) == 0) return "mdbtools";
  if (program == "desktop-file-validate") return "desktop-file-utils";
  if (program == "man") return "man-db";
  if (program == "dpkg-shlibdeps") return "dpkg-dev";
  if (program == "dpkg-deb") return "dpkg";
  return program;
}

}  // namespace

std::string MissingProgramReason(const std::string& program) {
  if (OnPath(program)) return std::string();
  return program + " is not installed: it comes with the Debian package " +
         DebianPackageOf(program) + ", which scripts/install-deps --test installs";
}

std::string CommandOutput(const std::vector<std::string>& command) {
  // A name with a slash is a path and is not looked up on PATH.
  if (!command.empty() && command[0].find('/') == std::string::npos) {
    const std::string missing = MissingProgramReason(command[0]);
    if (!missing.empty()) throw std::runtime_error(missing);
  }
  // env does the PATH search that execve lacks.
  ProcessOptions options{.argv = {"/usr/bin/env"}};
  options.argv.insert(options.argv.end(), command.begin(), command.end());
  const ProcessResult run = RunProcess(options);
  if (!run.exited || run.exit_status != 0) {
    std::string line;
    for (const std::string& word : command) line += (line.empty() ? "" : " ") + word;
    throw std::runtime_error(line + " failed (status " + std::to_string(run.exit_status) +
                             ", signal " + std::to_string(run.signal) + "): " + run.err);
  }
  return run.out;
}

bool RunningAsRoot() { return geteuid() == 0; }

// The child is a fork without exec, so `body` sees the parent's memory, but its changes to it are
// lost: only the returned text comes back, through the pipe. Without root, `body` runs as the
// current user.
std::string RunUnprivileged(const std::function<std::string()>& body) {
  int result_pipe[2];
  Check(pipe2(result_pipe, O_CLOEXEC) == 0, "pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    close(result_pipe[0]);
    std::string text;
    int status = 0;
    if (RunningAsRoot() &&
        (setgroups(0, nullptr) != 0 || setgid(kNoGroup) != 0 || setuid(kNobody) != 0)) {
      text = std::string("cannot become nobody: ") + std::strerror(errno);
      status = 1;
    } else {
      try {
        text = body();
      } catch (const std::exception& e) {
        text = e.what();
        status = 1;
      }
    }
    // write may take only part of the text, so the loop goes on from where it stopped.
    for (size_t at = 0; at < text.size();) {
      const ssize_t n = write(result_pipe[1], text.data() + at, text.size() - at);
      if (n <= 0) _exit(2);
      at += static_cast<size_t>(n);
    }
    _exit(status);  // no exit handlers: they belong to the parent
  }
  const int fork_errno = errno;
  close(result_pipe[1]);
  if (pid < 0) {
    close(result_pipe[0]);
    errno = fork_errno;
    Check(false, "fork");
  }
  std::string text;
  char buffer[4096];
  ssize_t n;
  // Reads to end of file before waiting, because a text larger than the pipe holds would block the
  // child's write.
  while ((n = read(result_pipe[0], buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(result_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) Check(errno == EINTR, "waitpid");
  // On status 0 the text is the result of `body`; on 1 it is the error message; on 2 the child
  // could not write it in full.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the unprivileged child failed: " + text);
  }
  return text;
}

std::string KtvcatPath() { return std::string(KTVCAT_BIN_DIR) + "/ktvcat"; }

ProcessOptions KtvcatOptions(const std::vector<std::string>& args) {
  ProcessOptions options{.argv = {KtvcatPath()}};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  return options;
}

// Calls Wait directly and not RunProcess, so the timeout in the options has no effect here.
ProcessResult RunKtvcat(const std::vector<std::string>& args) {
  return ChildProcess(KtvcatOptions(args)).Wait();
}

}  // namespace ktvcat::test_support
