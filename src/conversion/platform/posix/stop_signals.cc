/*
 * Two ways to turn stop signals into something ordinary code can handle. CancelOnSignals records
 * the signal in atomics that a job polls; SignalPipe writes its number to a pipe that an event
 * loop reads. Handlers cannot be given an object, so their state is global, which is why only one
 * instance of each class may live at a time. Both save the previous handlers and put them back on
 * destruction.
 */
#include "conversion/platform/stop_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace ktvcat::platform {
namespace {

static_assert(kHangupSignal == SIGHUP && kInterruptSignal == SIGINT && kTerminateSignal == SIGTERM);
// Only lock-free atomics may be used in a signal handler; a lock could be held by the very code it
// interrupted.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// CancelOnSignals: the one instance's state, for its handler.
std::atomic<bool> cancel_requested{false};
std::atomic<int> received_signal{0};
// Ctrl-C first, then termination, then the terminal going away.
constexpr std::array<int, 3> kCancelOrder = {SIGINT, SIGTERM, SIGHUP};
struct sigaction cancel_previous[kCancelOrder.size()];

extern "C" void OnCancelSignal(int signal_number) {
  // The number is stored before the flag, so whoever sees the flag set also finds the number.
  received_signal.store(signal_number);
  cancel_requested.store(true);
}

// SignalPipe: the write end of the one pipe, and the handlers it replaced.
volatile sig_atomic_t pipe_write_fd = -1;
struct sigaction pipe_previous[kStopSignals.size()];

extern "C" void OnPipeSignal(int signal_number) {
  // write may change errno, and the interrupted code may be about to read its own value.
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  if (pipe_write_fd >= 0) (void)!::write(pipe_write_fd, &number, 1);
  errno = saved_errno;
}

}  // namespace

CancelOnSignals::CancelOnSignals() {
  // Cleared before the handlers go in, so that a request from an earlier instance does not cancel
  // this one, and a new one is not wiped out.
  cancel_requested.store(false);
  received_signal.store(0);
  for (size_t i = 0; i < kCancelOrder.size(); ++i) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal takes the default action and ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    if (sigaction(kCancelOrder[i], &action, &cancel_previous[i]) != 0) {
      throw std::system_error(errno, std::generic_category(), "cannot install a signal handler");
    }
  }
}

CancelOnSignals::~CancelOnSignals() {
  for (size_t i = 0; i < kCancelOrder.size(); ++i) {
    sigaction(kCancelOrder[i], &cancel_previous[i], nullptr);
  }
}

const std::atomic<bool>* CancelOnSignals::flag() const { return &cancel_requested; }

int CancelOnSignals::signal_received() const { return received_signal.load(); }

SignalPipe::SignalPipe() {
  int ends[2];
  // Non-blocking at both ends: the handler must not wait on a full pipe, nor TakeSignals on an
  // empty one.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create a pipe for signals");
  }
  read_descriptor_ = ends[0];
  write_descriptor_ = ends[1];
  // Set before the handlers are installed, so that the first signal already finds the pipe.
  pipe_write_fd = write_descriptor_;
  struct sigaction action {};
  action.sa_handler = OnPipeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &action, &pipe_previous[i]);
  }
}

SignalPipe::~SignalPipe() {
  for (size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &pipe_previous[i], nullptr);
  }
  // The handlers are replaced first, then the descriptor is withdrawn, and only then is the pipe
  // closed.
  pipe_write_fd = -1;
  ::close(read_descriptor_);
  ::close(write_descriptor_);
}

std::vector<int> SignalPipe::TakeSignals() {
  std::vector<int> signals;
  unsigned char numbers[16];
  ssize_t got;
  // Reads until the pipe is empty, when read fails with EAGAIN. SIGINT followed by SIGTERM gives
  // {2, 15}.
  while ((got = ::read(read_descriptor_, numbers, sizeof numbers)) > 0) {
    signals.insert(signals.end(), numbers, numbers + got);
  }
  return signals;
}

}  // namespace ktvcat::platform
