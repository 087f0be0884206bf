/*
 * Turns a stop signal into a flag that a job can poll. The constructor clears the shared atomics
 * and installs one handler for three signals, keeping the previous actions, which the destructor
 * puts back.
 */
#include "cli/cancel_signal.h"

#include <cstring>
#include <system_error>

namespace ktvcat::cli {
namespace {

// A signal handler may touch only lock-free atomics; a locking one could deadlock if the signal
// interrupted the lock's holder.
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<bool> cancel_requested{false};
std::atomic<int> received_signal{0};

extern "C" void OnCancelSignal(int signal_number) {
  // The number goes in before the flag, so code that sees the flag set also finds the signal's
  // number.
  received_signal.store(signal_number);
  cancel_requested.store(true);
}

void Install(int signal_number, struct sigaction* old_action) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnCancelSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: a second signal takes the default action and ends the process.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  if (sigaction(signal_number, &action, old_action) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot install a signal handler");
  }
}

}  // namespace

CancelOnSignals::CancelOnSignals() {
  // Cleared before the handlers go in; clearing afterwards could wipe out a signal that had just
  // arrived.
  cancel_requested.store(false);
  received_signal.store(0);
  Install(SIGINT, &old_interrupt_);
  Install(SIGTERM, &old_terminate_);
  Install(SIGHUP, &old_hangup_);
}

CancelOnSignals::~CancelOnSignals() {
  sigaction(SIGINT, &old_interrupt_, nullptr);
  sigaction(SIGTERM, &old_terminate_, nullptr);
  sigaction(SIGHUP, &old_hangup_, nullptr);
}

const std::atomic<bool>* CancelOnSignals::flag() const { return &cancel_requested; }

int CancelOnSignals::signal_received() const { return received_signal.load(); }

}  // namespace ktvcat::cli
