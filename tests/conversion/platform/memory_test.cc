// With the mapping threshold fixed, a block of 1 MiB asked for after a much
// larger one was freed is still a mapping of its own, given back when freed.

#include "conversion/platform/memory.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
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

// A block starts at a huge page's boundary, holds whole huge pages, is
// writable to its end, and moves without being copied or freed twice.
TEST(HugePageBlockTest, BlocksAreWholeAlignedHugePagesThatMove) {
  const struct {
    size_t asked;
    size_t size;
  } cases[] = {{0, kHugePageSize},
               {1, kHugePageSize},
               {kHugePageSize, kHugePageSize},
               {kHugePageSize + 10, 2 * kHugePageSize}};
  for (const auto& c : cases) {
    HugePageBlock block(c.asked);
    EXPECT_EQ(block.size(), c.size) << c.asked;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % kHugePageSize, 0u) << c.asked;
    EXPECT_EQ(block.data()[0], 0);
    block.data()[0] = 1;
    block.data()[block.size() - 1] = 2;
    char* const data = block.data();
    HugePageBlock moved(std::move(block));
    EXPECT_EQ(moved.data(), data);
    EXPECT_EQ(moved.data()[moved.size() - 1], 2);
    EXPECT_EQ(block.data(), nullptr);  // NOLINT(bugprone-use-after-move): moved from
    HugePageBlock other(1);
    other = std::move(moved);
    EXPECT_EQ(other.data(), data);
    EXPECT_EQ(other.data()[0], 1);
  }
}

}  // namespace
}  // namespace ktvcat::platform
