#include "conversion/platform/memory.h"

#include <windows.h>
// after windows.h, which it needs
#include <psapi.h>

#include <cstdint>
#include <new>
#include <utility>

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

// VirtualAlloc gives memory at a multiple of 64 KiB; MEM_RESERVE of one huge
// page more than asked lets the block start at a multiple of 2 MiB. Large
// pages on Windows need a privilege that users lack, so the block has
// ordinary pages there: its memory is committed, zeroed, and given back whole.
HugePageBlock::HugePageBlock(size_t size) {
  const size_t rounded =
      size == 0 ? kHugePageSize : (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  void* reserved = ::VirtualAlloc(nullptr, rounded + kHugePageSize, MEM_RESERVE, PAGE_NOACCESS);
  if (reserved == nullptr) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(reserved);
  const uintptr_t aligned = (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
  // A reservation is released whole only: keep the reservation's start for that.
  void* committed =
      ::VirtualAlloc(reinterpret_cast<void*>(aligned), rounded, MEM_COMMIT, PAGE_READWRITE);
  if (committed == nullptr) {
    ::VirtualFree(reserved, 0, MEM_RELEASE);
    throw std::bad_alloc();
  }
  reservation_ = reserved;
  data_ = static_cast<char*>(committed);
  size_ = rounded;
}

HugePageBlock::~HugePageBlock() {
  if (reservation_ != nullptr) ::VirtualFree(reservation_, 0, MEM_RELEASE);
}

HugePageBlock::HugePageBlock(HugePageBlock&& other) noexcept
    : reservation_(std::exchange(other.reservation_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

HugePageBlock& HugePageBlock::operator=(HugePageBlock&& other) noexcept {
  if (this != &other) {
    if (reservation_ != nullptr) ::VirtualFree(reservation_, 0, MEM_RELEASE);
    reservation_ = std::exchange(other.reservation_, nullptr);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace ktvcat::platform
