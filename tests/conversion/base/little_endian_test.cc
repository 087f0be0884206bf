#include "conversion/base/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ktvcat {
namespace {

// Bytes as Access stores them, read from an odd offset so that no read is
// aligned: the high bit of each width set, to catch sign extension.
constexpr uint8_t kBytes[] = {0x00, 0x01, 0x82, 0x03, 0x84, 0x05, 0x86, 0x07, 0xF8};

TEST(LittleEndianTest, IntegersReadLowByteFirst) {
  const uint8_t* p = kBytes + 1;
  EXPECT_EQ(Le16(p), 0x8201u);
  EXPECT_EQ(Le32(p), 0x84038201u);
  EXPECT_EQ(Le64(p), 0xF807860584038201u);
  EXPECT_EQ(static_cast<int16_t>(Le16(p)), -32255);
  EXPECT_EQ(static_cast<int64_t>(Le64(p)), static_cast<int64_t>(0xF807860584038201u));
}

TEST(LittleEndianTest, FloatingPointReadsItsIeeeBits) {
  // 1.5 as a float is 0x3FC00000; -2.25 as a double is 0xC002000000000000.
  const uint8_t single[] = {0x00, 0x00, 0xC0, 0x3F};
  const uint8_t real[] = {0, 0, 0, 0, 0, 0, 0x02, 0xC0};
  EXPECT_EQ(LeFloat(single), 1.5f);
  EXPECT_EQ(LeDouble(real), -2.25);
  const uint8_t infinity[] = {0, 0, 0, 0, 0, 0, 0xF0, 0x7F};
  EXPECT_EQ(LeDouble(infinity), std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace ktvcat
