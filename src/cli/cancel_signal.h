// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal went away) as a request to
// cancel the running conversion.
//
// While a CancelOnSignals lives, the first of these signals sets its flag,
// which the job checks between rows; the job then stops, removes its
// temporary file and leaves the old target as it was. The handler only
// stores into lock-free atomics (async-signal-safe) and resets itself, so a
// second signal ends the process at once.

#ifndef KTVCAT_CLI_CANCEL_SIGNAL_H_
#define KTVCAT_CLI_CANCEL_SIGNAL_H_

#include <signal.h>

#include <atomic>

namespace ktvcat::cli {

class CancelOnSignals {
 public:
  // Installs the handlers (sigaction). Only one instance may live at a time.
  CancelOnSignals();
  // Puts the previous handlers back.
  ~CancelOnSignals();
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

  // The flag to hand to the job (ConversionOptions::cancel).
  const std::atomic<bool>* flag() const;
  // The signal that set the flag, or 0.
  int signal_received() const;

 private:
  struct sigaction old_interrupt_;
  struct sigaction old_terminate_;
  struct sigaction old_hangup_;
};

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_CANCEL_SIGNAL_H_
