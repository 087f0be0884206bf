/*
 * Starts the ktvcat binary with its output streams redirected and gathers what it writes until it
 * ends. The constructor forks and keeps the read ends, and ReadSome moves whatever is ready into
 * result_. ReadUntil and Wait both loop over ReadSome, so text read while watching stderr is still
 * in the final result. A descriptor of -1 means that output has ended, and a pid_ of -1 that no
 * child is left to signal or reap.
 */
#include "ktvcat_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace ktvcat::testing {
namespace {

// Reads errno, so it must directly follow the call it checks.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

std::string KtvcatPath() { return std::string(KTVCAT_BIN_DIR) + "/ktvcat"; }

KtvcatProcess::KtvcatProcess(const std::vector<std::string>& args, bool stderr_terminal) {
  int out_pipe[2];
  // Close-on-exec keeps the original descriptors out of the new program; the copies dup2 makes do
  // not inherit the flag and stay open.
  Check(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
  int err_read = -1;
  int err_write = -1;
  if (stderr_terminal) {
    Check(openpty(&err_read, &err_write, nullptr, nullptr, nullptr) == 0, "openpty");
    fcntl(err_read, F_SETFD, FD_CLOEXEC);
    fcntl(err_write, F_SETFD, FD_CLOEXEC);
  } else {
    int err_pipe[2];
    Check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
    err_read = err_pipe[0];
    err_write = err_pipe[1];
  }
  std::vector<std::string> argv_text{KtvcatPath()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers lead into argv_text, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (std::string& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_ = fork();
  Check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_write, STDERR_FILENO);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    execv(argv[0], argv.data());
    // _exit skips the exit handlers and stream buffers copied from the parent; 127 is the shell's
    // status for a command not found.
    _exit(127);
  }
  // While the parent held a write end, reading would never reach the end of the output.
  close(out_pipe[1]);
  close(err_write);
  out_fd_ = out_pipe[0];
  err_fd_ = err_read;
}

KtvcatProcess::~KtvcatProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

bool KtvcatProcess::ReadSome(int timeout_ms) {
  // poll skips a negative descriptor and leaves its revents at 0, so a closed output needs no
  // special case.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  int ready = poll(fds, 2, timeout_ms);
  if (ready < 0 && errno == EINTR) return true;
  Check(ready >= 0, "poll");
  int* fd_of[2] = {&out_fd_, &err_fd_};
  std::string* text_of[2] = {&result_.out, &result_.err};
  for (int i = 0; i < 2; ++i) {
    if (*fd_of[i] < 0 || fds[i].revents == 0) continue;
    char buffer[4096];
    ssize_t n = read(*fd_of[i], buffer, sizeof buffer);
    if (n > 0) {
      text_of[i]->append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // End of a pipe, or EIO once the child has closed the terminal's slave side.
      close(*fd_of[i]);
      *fd_of[i] = -1;
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

bool KtvcatProcess::ReadUntil(const std::function<bool(const std::string& err)>& seen,
                              std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!seen(result_.err)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // Once both outputs are closed no more text can come, so the last look at seen decides.
    if (!ReadSome(static_cast<int>(left.count()))) return seen(result_.err);
  }
  return true;
}

void KtvcatProcess::Signal(int signal_number) {
  // The check matters because kill with -1 would signal every process it may reach.
  if (pid_ > 0) kill(pid_, signal_number);
}

ProcessResult KtvcatProcess::Wait() {
  // Reading comes before waitpid, as a child blocked on a full pipe would never exit.
  while (ReadSome(-1)) {
  }
  int status = 0;
  Check(waitpid(pid_, &status, 0) == pid_, "waitpid");
  // Keeps the destructor from killing a process that has since been given the same id.
  pid_ = -1;
  if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  return result_;
}

ProcessResult RunKtvcat(const std::vector<std::string>& args) {
  KtvcatProcess process(args, /*stderr_terminal=*/false);
  return process.Wait();
}

}  // namespace ktvcat::testing
