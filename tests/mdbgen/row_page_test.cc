// Data page layout: header, row offset table, rows from the end.

#include "mdbgen/row_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace mdbgen {
namespace {

// Fills RowPage objects in memory and decodes the raw bytes with little-endian readers. The checks
// follow the row table growing up from byte 14 while the rows grow down from byte 4096, with the
// free space between them.
uint32_t U16(const Page& p, size_t at) { return p[at] | p[at + 1] << 8; }
uint32_t U32(const Page& p, size_t at) { return U16(p, at) | U16(p, at + 2) << 16; }

TEST(RowPageTest, RowsGrowDownFromTheEndOfThePage) {
  RowPage page(42);
  EXPECT_EQ(page.free_space(), 4096u - 14u);
  EXPECT_EQ(page.Add("first"), 0);
  EXPECT_EQ(page.Add("second!"), 1);
  const Page& p = page.page();
  EXPECT_EQ(p[0], 0x01);
  EXPECT_EQ(p[1], 0x01);
  EXPECT_EQ(U32(p, 4), 42u);
  EXPECT_EQ(U16(p, 12), 2u);
  EXPECT_EQ(U16(p, 14), 4096u - 5);
  EXPECT_EQ(U16(p, 16), 4096u - 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[4091]), 5), "first");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[4084]), 7), "second!");
  // 14 header bytes, two 2-byte row entries and 5 + 7 row bytes leave 4066 free.
  EXPECT_EQ(page.free_space(), 4096u - 14 - 4 - 12);
  EXPECT_EQ(U16(p, 2), page.free_space());
}

TEST(RowPageTest, OffsetFlagsMarkMovedRowsAndTheBytesTheyPointTo) {
  RowPage page(42);
  page.Add("plain");
  page.Add("ptr!", jet4::kRowMoved);
  page.Add("moved bytes", jet4::kRowDeleted);
  const Page& p = page.page();
  EXPECT_EQ(U16(p, 14), 4096u - 5);
  // The row bytes add up from the page end: 5, then 5 + 4 = 9, then 9 + 11 = 20. The flags sit in
  // the high bits above the offset.
  EXPECT_EQ(U16(p, 16), (4096u - 9) | 0x4000);
  EXPECT_EQ(U16(p, 18), (4096u - 20) | 0x8000);
  EXPECT_EQ(page.free_space(), 4096u - 14 - 6 - 20);
}

TEST(RowPageTest, LongValuePagesSayLval) {
  RowPage page = RowPage::LongValuePage();
  EXPECT_EQ(std::memcmp(&page.page()[4], "LVAL", 4), 0);
}

TEST(RowPageTest, FitsCountsTheOffsetEntryAndTheRowLimit) {
  RowPage page(3);
  // A row of 4080 bytes plus its 2-byte entry and the 14-byte header fills 4096 exactly.
  EXPECT_TRUE(page.Fits(4096 - 16));
  EXPECT_FALSE(page.Fits(4096 - 15));
  page.Add(std::string(4096 - 16, 'x'));
  EXPECT_EQ(page.free_space(), 0u);
  EXPECT_FALSE(page.Fits(0));

  RowPage many(3);
  for (int i = 0; i < 255; ++i) {
    ASSERT_TRUE(many.Fits(1));
    many.Add("y");
  }
  EXPECT_FALSE(many.Fits(1));  // row numbers are one byte in page pointers
}

}  // namespace
}  // namespace mdbgen
