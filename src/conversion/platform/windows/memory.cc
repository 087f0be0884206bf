#include "conversion/platform/memory.h"

#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

namespace ktvcat::platform {

// Windows limits a process's memory through job objects, which the
// conversion does not look at: no limit, and nothing to keep headroom for.
uint64_t AddressSpaceLimit() { return 0; }

uint64_t VirtualSize() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(),
                                 reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                 sizeof counters)) {
    return 0;
  }
  return counters.PrivateUsage;
}

// msvcrt's heap (the Windows heap) has no mapping threshold to fix.
void KeepLargeBlocksReturnable() {}

}  // namespace ktvcat::platform
