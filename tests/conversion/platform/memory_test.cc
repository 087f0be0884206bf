// With the mapping threshold fixed, a block of 1 MiB asked for after a much
// larger one was freed is still a mapping of its own, given back when freed.

#include "conversion/platform/memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <vector>

namespace ktvcat::platform {
namespace {

TEST(HeapReleaseTest, LargeBlocksStayMappingsAfterALargerOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer has an allocator of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer has an allocator of its own";
#endif
#endif
  KeepLargeBlocksReturnable();
  // A sort's entries: mapped, then freed (which would raise the threshold).
  void* entries = std::malloc(24u << 20);
  ASSERT_NE(entries, nullptr);
  static_cast<volatile char*>(entries)[0] = 1;
  std::free(entries);
  const size_t mapped_before = mallinfo2().hblks;
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i) {
    blocks.push_back(std::malloc(1u << 20));
    ASSERT_NE(blocks.back(), nullptr);
    static_cast<volatile char*>(blocks.back())[0] = 1;
  }
  EXPECT_EQ(mallinfo2().hblks, mapped_before + 20);
  for (void* block : blocks) std::free(block);
  EXPECT_EQ(mallinfo2().hblks, mapped_before);
}

}  // namespace
}  // namespace ktvcat::platform
