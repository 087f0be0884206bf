#include "app/quit_on_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ktvcat::app {
namespace {

// The write end of the pipe of the one QuitOnSignals, for the handler.
volatile sig_atomic_t g_write_fd = -1;

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  if (g_write_fd >= 0) (void)!::write(g_write_fd, &number, 1);
  errno = saved_errno;
}

}  // namespace

QuitOnSignals::QuitOnSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
  if (::pipe2(pipe_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot create a pipe for signals: ") +
                             std::strerror(errno));
  }
  g_write_fd = pipe_[1];
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadSignals(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) {
    ::sigaction(kSignals[i], &action, &previous_[i]);
  }
}

QuitOnSignals::~QuitOnSignals() {
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  g_write_fd = -1;
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void QuitOnSignals::ReadSignals() {
  unsigned char numbers[16];
  ssize_t got;
  while ((got = ::read(pipe_[0], numbers, sizeof numbers)) > 0) {
    for (ssize_t i = 0; i < got; ++i) on_signal_(numbers[i]);
  }
}

}  // namespace ktvcat::app
