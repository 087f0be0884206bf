#include "conversion/platform/process.h"

#include <windows.h>

namespace ktvcat::platform {

int64_t CurrentProcessId() { return static_cast<int64_t>(::GetCurrentProcessId()); }

// Windows names no boot in a way a program can read for sure: a boot time
// computed from the clock and GetTickCount64 moves when the clock is set.
// "" means a later run never takes a folder for one of an ended run (a
// killed diff's private folder stays in the temporary folder).
std::string BootId() { return ""; }

ProcessLookup LookUpProcess(int64_t id, ProcessState* state) {
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (process == nullptr) {
    // No such process is ERROR_INVALID_PARAMETER; a process of another user
    // or of the system is access denied.
    return ::GetLastError() == ERROR_INVALID_PARAMETER ? ProcessLookup::kNoSuchProcess
                                                       : ProcessLookup::kCannotTell;
  }
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  DWORD exit_code = 0;
  const bool known = ::GetProcessTimes(process, &created, &exited, &kernel, &user) &&
                     ::GetExitCodeProcess(process, &exit_code);
  ::CloseHandle(process);
  if (!known) return ProcessLookup::kCannotTell;
  // The creation time (100 ns since 1601) names the process across boots.
  state->start_time = (static_cast<uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  state->ended = exit_code != STILL_ACTIVE;
  return ProcessLookup::kFound;
}

}  // namespace ktvcat::platform
