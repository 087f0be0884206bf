/*
 * Forks and execs a program with its stdout and stderr on two pipes, drains both pipes in one poll
 * loop until they reach end of file, and then reaps the child. The argument and environment arrays
 * are built before the fork, because building them allocates. The loop also keeps time: it acts on
 * the overall deadline and on a kill moment that is set once the marker text shows up on stderr.
 * Both kinds of kill share one flag, so the cue signal is not sent after either of them.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ktvcat::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Runs in the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ExecChild(const ProcessOptions& options, char* const* argv, char* const* envp,
                            int out_fd, int err_fd) {
  const int null_fd = open("/dev/null", O_RDONLY);
  // The copies made by dup2 do not inherit close-on-exec, so descriptors 0 to 2 survive execve
  // while the originals of the pipes close.
  if (null_fd < 0 || dup2(null_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
      dup2(err_fd, STDERR_FILENO) < 0) {
    _exit(126);
  }
  if (options.file_size_limit) {
    // An ignored signal stays ignored across execve, so this setting reaches the program itself.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {*options.file_size_limit, *options.file_size_limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  if (options.process_limit) {
    const rlimit limit = {*options.process_limit, *options.process_limit};
    if (setrlimit(RLIMIT_NPROC, &limit) != 0) _exit(126);
  }
  if (options.gid || options.uid) {
    // Groups go first, then gid, then uid: once setuid has given up root, the other two calls
    // would be refused.
    if (setgroups(0, nullptr) != 0) _exit(126);
    if (options.gid && setgid(*options.gid) != 0) _exit(126);
    if (options.uid && setuid(*options.uid) != 0) _exit(126);
  }
  execve(argv[0], argv, envp);
  // Reached only when execve fails. The status 127 tells that from 126, a failed step of the setup
  // above.
  _exit(127);
}

}  // namespace

ProcessResult RunProcess(const ProcessOptions& options) {
  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The environment, prepared here: the child may only make async-signal-safe calls.
  std::vector<std::string> environment;
  bool asan_options_seen = false;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
    if (options.without_leak_check && environment.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      // Appending keeps the caller's own settings: "ASAN_OPTIONS=a=1" becomes
      // "ASAN_OPTIONS=a=1:detect_leaks=0".
      environment.back() += ":detect_leaks=0";
      asan_options_seen = true;
    }
  }
  if (options.without_leak_check && !asan_options_seen) {
    environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  }
  // Pointers are taken only once `environment` is complete, since growing the vector could move
  // the strings.
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    throw std::runtime_error("pipe: " + std::string(strerror(errno)));
  }
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork: " + std::string(strerror(errno)));
  if (pid == 0) ExecChild(options, argv.data(), envp.data(), out_pipe[1], err_pipe[1]);
  // The parent must drop its write ends, or the reads below would never see end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ProcessResult result;
  const Clock::time_point deadline = start + options.timeout;
  std::optional<Clock::time_point> kill_at;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.stdout_text, &result.stderr_text};
  int open_fds = 2;
  bool kill_sent = false;
  while (open_fds > 0) {
    const Clock::time_point now = Clock::now();
    // The watchdog also ends a child that outlives the signal sent on cue.
    if (!result.timed_out && now >= deadline) {
      kill(pid, SIGKILL);
      kill_sent = true;
      result.timed_out = true;
    }
    if (!kill_sent && kill_at && now >= *kill_at) {
      kill(pid, options.kill_signal);
      kill_sent = true;
      result.killed_on_cue = true;
    }
    Clock::time_point wake = result.timed_out ? now + std::chrono::seconds(1) : deadline;
    if (!kill_sent && kill_at && *kill_at < wake) wake = *kill_at;
    // The cast truncates, so a remainder of 0.4 ms becomes 0; the minimum of 1 below keeps poll
    // from spinning.
    const auto wait_ms = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    const int ready = poll(fds, 2, static_cast<int>(std::max<int64_t>(wait_ms, 1)));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can be drained alone.
        fds[i].fd = -1;
        --open_fds;
      }
    }
    // The whole text so far is searched, so a marker split over two reads is still found. The kill
    // moment is set once and later matches do not move it.
    if (options.kill_after_stderr && !kill_at &&
        result.stderr_text.find(*options.kill_after_stderr) != std::string::npos) {
      kill_at = Clock::now() + options.kill_delay;
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace ktvcat::testing
