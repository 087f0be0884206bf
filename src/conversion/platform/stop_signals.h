// The requests to stop that a user or the system sends a running program:
// Ctrl-C, a request to terminate, and the terminal going away. On POSIX they
// are the signals SIGINT, SIGTERM and SIGHUP, and a request is told by the
// signal's number (a program that one ends exits with 128 + that number);
// another system maps its own requests onto these numbers (Windows: Ctrl-C
// kInterrupt, Ctrl-Break and the console closing kTerminate and kHangup).

#ifndef KTVCAT_CONVERSION_PLATFORM_STOP_SIGNALS_H_
#define KTVCAT_CONVERSION_PLATFORM_STOP_SIGNALS_H_

#include <array>
#include <atomic>
#include <vector>

namespace ktvcat::platform {

inline constexpr int kHangupSignal = 1;      // SIGHUP
inline constexpr int kInterruptSignal = 2;   // SIGINT, Ctrl-C
inline constexpr int kTerminateSignal = 15;  // SIGTERM

// The requests both classes below handle.
inline constexpr std::array<int, 3> kStopSignals = {kTerminateSignal, kHangupSignal,
                                                    kInterruptSignal};

// The command line's way: a request sets a flag that the job checks.
//
// While a CancelOnSignals lives, the first request sets its flag and
// remembers its number. The handler only stores into lock-free atomics and
// then gives the request back to the system, so that a second one ends the
// process at once.
class CancelOnSignals {
 public:
  // Installs the handlers (sigaction). Only one instance may live at a time.
  // Throws std::system_error when a handler cannot be installed.
  CancelOnSignals();
  // Puts the previous handlers back.
  ~CancelOnSignals();
  CancelOnSignals(const CancelOnSignals&) = delete;
  CancelOnSignals& operator=(const CancelOnSignals&) = delete;

  // The flag to hand to the job (ConversionOptions::cancel).
  const std::atomic<bool>* flag() const;
  // The number of the request that set the flag, or 0.
  int signal_received() const;
};

// The window's way: each request becomes a byte on a pipe, which an event
// loop watches (a QSocketNotifier on read_descriptor()) and reads on its own
// thread, where anything may be done.
class SignalPipe {
 public:
  // Creates the pipe and installs the handlers. Only one instance may live
  // at a time. Throws std::system_error when the pipe cannot be made.
  SignalPipe();
  // Puts the previous handlers back and closes the pipe.
  ~SignalPipe();
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;

  // The descriptor that becomes readable when requests have arrived.
  int read_descriptor() const { return read_descriptor_; }

  // The numbers of the requests that arrived since the last call, in their
  // order. Never blocks.
  std::vector<int> TakeSignals();

 private:
  int read_descriptor_ = -1;
  int write_descriptor_ = -1;
};

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_STOP_SIGNALS_H_
