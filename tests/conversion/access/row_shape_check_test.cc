// Rows whose offsets were damaged: the checks on one page, then a sweep over
// every row offset of a small file, read as the converter reads it.

#include "conversion/access/row_shape_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/access/page_damage.h"
#include "conversion/access/read_everything.h"
#include "conversion/base/error.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::ReadEverything;

namespace fs = std::filesystem;
using mdbgen::ColumnKind;
using test_support::Get16;
using test_support::kJet4PageSize;
using test_support::kJet4RowCountOffset;
using test_support::PageStart;
using test_support::Put16;

// Three tables: fixed and variable columns, fixed columns only, and the
// song-like one with many rows over a few pages.
mdbgen::DatabaseSpec SmallFile() {
  mdbgen::TableSpec songs{"songs",
                          {{.name = "code", .kind = ColumnKind::kText, .size = 20},
                           {.name = "name", .kind = ColumnKind::kText, .size = 100},
                           {.name = "language", .kind = ColumnKind::kInteger},
                           {.name = "plays", .kind = ColumnKind::kLongInteger},
                           {.name = "singer", .kind = ColumnKind::kText, .size = 50}},
                          {}};
  for (int i = 0; i < 90; ++i) {
    songs.rows.push_back({"S" + std::to_string(100000 + i), "歌曲 number " + std::to_string(i),
                          i % 3, i * 7, i % 4 == 0 ? nlohmann::json(nullptr) : "歌手"});
  }
  mdbgen::TableSpec numbers{"numbers",
                            {{.name = "n", .kind = ColumnKind::kLongInteger},
                             {.name = "m", .kind = ColumnKind::kInteger}},
                            {{1, 2}, {3, 4}, {5, nullptr}}};
  mdbgen::TableSpec names{"names",
                          {{.name = "id", .kind = ColumnKind::kInteger},
                           {.name = "name", .kind = ColumnKind::kText, .size = 30}},
                          {{1, "甲"}, {2, "乙"}, {3, nullptr}}};
  return {.sort_order_lcid = 2052, .tables = {songs, numbers, names}};
}

// The data pages of the file (of every user table), in file order.
std::vector<uint32_t> DataPages(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> pages;
  for (uint32_t page = 3; PageStart(page + 1) <= bytes.size(); ++page) {
    const size_t at = PageStart(page);
    if (bytes[at] != 0x01 || std::memcmp(&bytes[at + 4], "LVAL", 4) == 0) continue;
    const uint32_t owner = test_support::Get32(bytes, at + 4);
    if (owner == 2 || owner == 0) continue;  // the catalogue's own, a usage map
    pages.push_back(page);
  }
  return pages;
}

class RowShapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("small.mdb");
    mdbgen::WriteDatabase(SmallFile(), path_);
    bytes_ = test_support::LoadBytes(path_);
    undamaged_ = ReadEverything(path_);
    ASSERT_EQ(undamaged_.find("error"), std::string::npos) << undamaged_;
    pages_ = DataPages(bytes_);
    ASSERT_GE(pages_.size(), 4u);
  }

  std::span<const uint8_t> Page(const std::vector<uint8_t>& bytes, uint32_t page) const {
    return std::span<const uint8_t>(bytes.data() + PageStart(page), kJet4PageSize);
  }

  test_support::ScratchFolder folder_{"row-shape"};
  std::string path_;
  std::vector<uint8_t> bytes_;
  std::string undamaged_;
  std::vector<uint32_t> pages_;
};

// The songs table's layout: two fixed columns (Integer at 0, Long at 2).
TableRowLayout SongLayout() {
  return {.jet3 = false,
          .fixed_columns = {{0, 2}, {2, 4}},
          .has_variable_columns = true,
          .max_columns = 5,
          .column_numbers = {0, 1, 2, 3, 4}};
}

TEST_F(RowShapeTest, UndamagedRowsHaveTheirShape) {
  const uint32_t page = pages_.front();  // of "songs", written first
  const uint32_t rows = Get16(bytes_, PageStart(page) + kJet4RowCountOffset);
  ASSERT_GE(rows, 3u);
  EXPECT_EQ(RowOffsetsProblem(Page(bytes_, page), false), "");
  for (uint32_t row = 0; row < rows; ++row) {
    EXPECT_EQ(RowShapeProblem(Page(bytes_, page), row, SongLayout()), "") << row;
  }
}

TEST_F(RowShapeTest, DamagedOffsetsAreFoundOnTheirPage) {
  const uint32_t page = pages_.front();
  const size_t entry1 = PageStart(page) + kJet4RowCountOffset + 2 + 2;  // row 1's offset
  const uint32_t row1 = Get16(bytes_, entry1);
  const uint32_t row0 = Get16(bytes_, entry1 - 2);
  struct Case {
    const char* name;
    uint32_t new_entry;
    std::string says;
  };
  const Case cases[] = {
      {"into the offset table", 6, "row 1 is damaged: its offsets give it bytes 6 to"},
      {"beyond the page", 0x1ff0, "row 1 is damaged: its offsets give it bytes 8176 to"},
      {"after the row before it", row0 + 1, "row 1 is damaged: its offsets give it bytes"},
      {"below row 2's start", Get16(bytes_, entry1 + 2) - 1, "row 2 is damaged"},
      // Deleted, but its offset lies inside row 0.
      {"deleted, into row 0", 0xC000 | (row0 + 10), "row 1 is damaged: its offsets give it bytes"},
      // Moved to another page, but its pointer would lie inside row 0.
      {"moved, into row 0", 0x4000 | (row0 + 10), "row 1 is damaged: its offsets give it bytes"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = bytes_;
    Put16(bytes, entry1, c.new_entry);
    EXPECT_NE(RowOffsetsProblem(Page(bytes, page), false).find(c.says), std::string::npos)
        << c.name << ": " << RowOffsetsProblem(Page(bytes, page), false);
  }
  // A row moved a few bytes: the row after it is cut short, and its own
  // start lands inside the row after it.
  std::vector<uint8_t> moved = bytes_;
  Put16(moved, entry1, row1 + 3);
  const std::string shape = RowShapeProblem(Page(moved, page), 1, SongLayout()) +
                            RowShapeProblem(Page(moved, page), 2, SongLayout());
  EXPECT_NE(shape.find("is damaged"), std::string::npos) << shape;
  // A deleted row is not read: it has no shape to check.
  std::vector<uint8_t> deleted = bytes_;
  Put16(deleted, entry1, 0xC000 | row1);
  EXPECT_EQ(RowOffsetsProblem(Page(deleted, page), false), "");
  EXPECT_EQ(RowShapeProblem(Page(deleted, page), 1, SongLayout()), "");
}

// Every row offset of the file, changed in ways a bad sector or a stray
// write changes it: the file reads exactly as before, or the read fails
// naming the table, the page and the row. Never fewer or other rows in silence.
TEST_F(RowShapeTest, NoDamagedRowOffsetReadsAsOtherRows) {
  const int deltas[] = {1, -1, 2, -2, 3, -4, 7, -8, 16, -33, 100, -200};
  const uint32_t xors[] = {0x01, 0x10, 0x80, 0x100, 0x400, 0x1000, 0xff};
  int damaged = 0;
  int failed = 0;
  for (const uint32_t page : pages_) {
    const uint32_t rows = Get16(bytes_, PageStart(page) + kJet4RowCountOffset);
    for (uint32_t row = 0; row < rows; ++row) {
      const size_t entry = PageStart(page) + kJet4RowCountOffset + 2 + 2 * row;
      const uint32_t original = Get16(bytes_, entry);
      std::vector<uint32_t> changed;
      for (const int delta : deltas) changed.push_back((original + delta) & 0xFFFF);
      for (const uint32_t bits : xors) changed.push_back(original ^ bits);
      for (const uint32_t value : changed) {
        std::vector<uint8_t> bytes = bytes_;
        Put16(bytes, entry, value);
        test_support::SaveBytes(path_, bytes);
        const std::string read = ReadEverything(path_);
        ++damaged;
        if (read == undamaged_) continue;
        ++failed;
        char what[80];
        std::snprintf(what, sizeof what, "page %u, row %u: offset 0x%04x -> 0x%04x", page, row,
                      original, value);
        ASSERT_EQ(read.rfind("error: ", 0), 0u) << what << " reads other rows:\n" << read;
        EXPECT_NE(read.find("table \""), std::string::npos) << what << read;
        // A row flagged deleted or moved is missed by the count; every other
        // change is found at its row.
        if (((original ^ value) & 0x4000) == 0) {
          const std::string at_page = "page " + std::to_string(page);
          EXPECT_TRUE(read.find(at_page + ", row ") != std::string::npos ||
                      read.find(" of " + at_page + ",") != std::string::npos)
              << what << read;
        }
      }
    }
  }
  EXPECT_GT(failed, damaged / 2) << "most changes must be found";
}

}  // namespace
}  // namespace ktvcat
