#include "conversion/platform/stop_signals.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <system_error>

#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {
namespace {

// Windows tells a console program of Ctrl-C, Ctrl-Break, the console window
// closing and the session ending by calling a handler on a thread of its own.
// They become the numbers of the POSIX requests: Ctrl-C an interrupt,
// Ctrl-Break a request to terminate, the console closing a hangup, logoff
// and shutdown a request to terminate.
int SignalOfEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return kInterruptSignal;
    case CTRL_CLOSE_EVENT:
      return kHangupSignal;
    default:
      return kTerminateSignal;
  }
}

// After these the system ends the process once the handler returns (or a
// few seconds later): the handler waits there, so that the run can clean up
// and exit by itself first.
bool EndsProcess(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Set by both handlers, for StopRequested().
std::atomic<bool> stop_requested{false};

// CancelOnSignals: the one instance's state, for its handler.
std::atomic<bool> cancel_requested{false};
std::atomic<int> received_signal{0};

BOOL WINAPI OnCancelEvent(DWORD event) {
  // A later request changes nothing: the run is already ending, and its
  // clean-up must not be cut short. The first one's number is the status.
  if (!cancel_requested.exchange(true)) received_signal.store(SignalOfEvent(event));
  stop_requested.store(true);
  if (EndsProcess(event)) ::Sleep(INFINITE);
  return TRUE;
}

// SignalPipe: the write end of the one pipe.
std::atomic<int> pipe_write_fd{-1};

BOOL WINAPI OnPipeEvent(DWORD event) {
  stop_requested.store(true);
  const unsigned char number = static_cast<unsigned char>(SignalOfEvent(event));
  const int fd = pipe_write_fd.load();
  if (fd >= 0) ::_write(fd, &number, 1);
  if (EndsProcess(event)) ::Sleep(INFINITE);
  return TRUE;
}

}  // namespace

CancelOnSignals::CancelOnSignals() {
  stop_requested.store(false);
  cancel_requested.store(false);
  received_signal.store(0);
  if (!::SetConsoleCtrlHandler(OnCancelEvent, TRUE)) {
    throw std::system_error(LastWindowsError(), "cannot install a console control handler");
  }
}

CancelOnSignals::~CancelOnSignals() {
  ::SetConsoleCtrlHandler(OnCancelEvent, FALSE);
  stop_requested.store(false);
}

const std::atomic<bool>* CancelOnSignals::flag() const { return &cancel_requested; }

int CancelOnSignals::signal_received() const { return received_signal.load(); }

SignalPipe::SignalPipe() {
  int ends[2];
  if (::_pipe(ends, 256, _O_BINARY | _O_NOINHERIT) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot create a pipe for signals");
  }
  read_descriptor_ = ends[0];
  write_descriptor_ = ends[1];
  pipe_write_fd.store(write_descriptor_);
  stop_requested.store(false);
  ::SetConsoleCtrlHandler(OnPipeEvent, TRUE);
}

SignalPipe::~SignalPipe() {
  ::SetConsoleCtrlHandler(OnPipeEvent, FALSE);
  pipe_write_fd.store(-1);
  stop_requested.store(false);
  ::_close(read_descriptor_);
  ::_close(write_descriptor_);
}

std::vector<int> SignalPipe::TakeSignals() {
  std::vector<int> signals;
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(read_descriptor_));
  DWORD available = 0;
  while (::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    unsigned char numbers[16];
    const int got =
        ::_read(read_descriptor_, numbers, available < sizeof numbers ? available : sizeof numbers);
    if (got <= 0) break;
    signals.insert(signals.end(), numbers, numbers + got);
  }
  return signals;
}

// Windows has no limit on the size of the files a process writes.
void FailWritesPastTheFileSizeLimit() {}

bool StopRequested() { return stop_requested.load(std::memory_order_relaxed); }

}  // namespace ktvcat::platform
