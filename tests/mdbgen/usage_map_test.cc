// Usage map records: inline bitmaps and references to bitmap pages.

#include "mdbgen/usage_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "scratch_folder.h"

namespace mdbgen {
namespace {

// Builds usage map records from lists of page numbers and checks them byte by byte against values
// worked out by hand. A 69-byte record holds either a start page and a 64-byte bitmap, or up to 17
// references to bitmap pages taken from the PageFile. The last case packs such records into holder
// pages, where each gets a page and row number.
uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  // Least significant byte first; the cast keeps a char of 0x80 or more from sign-extending into
  // the higher bytes.
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

class UsageMapTest : public ::testing::Test {
 protected:
  std::string Contents() { return ktvcat::test_support::ReadFileBytes(path_); }
  const ktvcat::test_support::ScratchFolder folder_{"usage-map"};
  const std::string path_ = folder_.File("maps.mdb");
};

TEST_F(UsageMapTest, SmallSpansAreInline) {
  PageFile file(path_);
  // Pages 10 to 521 span 512 pages, exactly the 64 * 8 bits of an inline bitmap.
  const std::string map = BuildUsageMap({10, 11, 20, 521}, file);
  ASSERT_EQ(map.size(), 69u);
  EXPECT_EQ(map[0], 0x00);
  EXPECT_EQ(U32(map, 1), 10u);
  EXPECT_EQ(static_cast<uint8_t>(map[5]), 0x03);       // pages 10 and 11
  EXPECT_EQ(static_cast<uint8_t>(map[5 + 1]), 0x04);   // page 20
  EXPECT_EQ(static_cast<uint8_t>(map[5 + 63]), 0x80);  // page 521 = 10 + 511
  EXPECT_EQ(file.page_count(), 0u);                    // no bitmap pages
  const std::string empty = BuildUsageMap({}, file);
  EXPECT_EQ(empty, std::string(69, '\0'));
}

TEST_F(UsageMapTest, LargeSpansReferToBitmapPages) {
  {
    PageFile file(path_);
    file.Allocate(3);
    // After its 4-byte header a bitmap page has 4092 bytes, or 32736 bits, so page 32743 is bit 7
    // of the second bitmap.
    const std::string map = BuildUsageMap({5, 600, 32736 + 7}, file);
    ASSERT_EQ(map.size(), 69u);
    EXPECT_EQ(map[0], 0x01);
    EXPECT_EQ(U32(map, 1), 3u);  // bitmap of pages 0..32735
    EXPECT_EQ(U32(map, 5), 4u);  // bitmap of pages 32736..
    EXPECT_EQ(U32(map, 9), 0u);
    EXPECT_EQ(file.page_count(), 5u);
    for (uint32_t p : {0u, 1u, 2u}) file.Write(p, Page{});
    file.Commit();
  }
  const std::string bytes = Contents();
  ASSERT_EQ(bytes.size(), 5u * 4096u);
  const char* first = bytes.data() + 3 * 4096;
  EXPECT_EQ(first[0], 0x05);
  EXPECT_EQ(static_cast<uint8_t>(first[4 + 0]), 0x20);   // page 5
  EXPECT_EQ(static_cast<uint8_t>(first[4 + 75]), 0x01);  // page 600
  const char* second = bytes.data() + 4 * 4096;
  EXPECT_EQ(second[0], 0x05);
  EXPECT_EQ(static_cast<uint8_t>(second[4]), 0x80);  // page 32743
}

TEST_F(UsageMapTest, PagesBeyondSeventeenBitmapsAreRefused) {
  PageFile file(path_);
  // Seventeen bitmaps cover pages 0 to 556511; this asks for page 556512.
  EXPECT_THROW(BuildUsageMap({0, 17u * 32736u}, file), std::runtime_error);
}

TEST_F(UsageMapTest, RecordsShareHolderPagesAndOverflowToNewOnes) {
  PageFile file(path_);
  file.Allocate(2);
  UsageMapPages maps(file, 1);
  const std::string record(69, 'm');
  EXPECT_EQ(maps.Add(record), 1u << 8 | 0);
  EXPECT_EQ(maps.Add(record), 1u << 8 | 1);
  uint32_t last = 0;
  // Rows 0 to 56 fill page 1, so records 57, 58 and 59 become rows 0, 1 and 2 of page 2.
  for (int i = 2; i < 60; ++i) last = maps.Add(record);
  EXPECT_EQ(last >> 8, 2u);  // 57 records of 71 bytes fill page 1
  EXPECT_EQ(last & 0xff, 2u);
  maps.Flush();
}

}  // namespace
}  // namespace mdbgen
