#include "conversion/platform/memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>  // defines __GLIBC__ with glibc
#include <new>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ktvcat::platform {

uint64_t AddressSpaceLimit() {
  static const uint64_t limit = [] {
    rlimit value{};
    if (::getrlimit(RLIMIT_AS, &value) != 0 || value.rlim_cur == RLIM_INFINITY) return uint64_t{0};
    return static_cast<uint64_t>(value.rlim_cur);
  }();
  return limit;
}

uint64_t VirtualSize() {
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  return std::strtoull(text, nullptr, 10) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

void KeepLargeBlocksReturnable() {
#if defined(__GLIBC__)
  // Setting the threshold at all turns its raising off.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

HugePageBlock::HugePageBlock(size_t size) {
  const size_t pages = size == 0 ? 1 : (size + kHugePageSize - 1) / kHugePageSize;
  size_ = pages * kHugePageSize;
  // Mapped a huge page larger than asked, then trimmed to the aligned part.
  const size_t mapped = size_ + kHugePageSize;
  void* start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (start == MAP_FAILED) throw std::bad_alloc();
  const auto address = reinterpret_cast<uintptr_t>(start);
  const uintptr_t aligned = (address + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
  const size_t head = aligned - address;
  if (head > 0) ::munmap(start, head);
  if (head < kHugePageSize) {
    ::munmap(reinterpret_cast<void*>(aligned + size_), kHugePageSize - head);
  }
  data_ = reinterpret_cast<char*>(aligned);
#if defined(MADV_HUGEPAGE)
  // Without transparent huge pages the advice fails and the block keeps
  // small pages.
  ::madvise(data_, size_, MADV_HUGEPAGE);
#endif
}

HugePageBlock::~HugePageBlock() {
  if (data_ != nullptr) ::munmap(data_, size_);
}

HugePageBlock::HugePageBlock(HugePageBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

HugePageBlock& HugePageBlock::operator=(HugePageBlock&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

}  // namespace ktvcat::platform
