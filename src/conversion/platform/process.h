// Processes as a run names itself to later runs: the process's id, the
// time it started and the boot of the system it runs in, so that a later
// run can tell whether the process that left a file behind still runs.

#ifndef KTVCAT_CONVERSION_PLATFORM_PROCESS_H_
#define KTVCAT_CONVERSION_PLATFORM_PROCESS_H_

#include <cstdint>
#include <string>

namespace ktvcat::platform {

// The id of this process (getpid(2)).
int64_t CurrentProcessId();

// A text that names the system's current boot and no other (POSIX: Linux's
// /proc/sys/kernel/random/boot_id); "" when the system does not say.
std::string BootId();

// What the system says of a process.
struct ProcessState {
  // When the process started, in the system's own units (Linux: clock ticks
  // after boot), so that a process that got the id of an ended one is told
  // from it.
  uint64_t start_time = 0;
  // It has ended but its parent has not yet collected it (a zombie).
  bool ended = false;
};

enum class ProcessLookup {
  kFound,          // `state` is set
  kNoSuchProcess,  // no process has the id
  kCannotTell,     // the system does not say (no /proc, no permission)
};

// Looks up the process with the id `id`.
ProcessLookup LookUpProcess(int64_t id, ProcessState* state);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_PROCESS_H_
