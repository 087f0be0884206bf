// Full reads of damaged tables fail and name the table and the page or row:
// files written by mdbgen, then damaged on purpose (see page_damage.h). And
// the real sample files, whose every user table reads exactly the rows that
// its definition records.

#include "conversion/access/table_scan_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "access_samples.h"
#include "conversion/access/access_database.h"
#include "conversion/access/file_header.h"
#include "conversion/access/page_damage.h"
#include "conversion/access/page_file.h"
#include "conversion/base/error.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using mdbgen::ColumnKind;
using test_support::TablePages;

constexpr int kSongs = 300;

// One table, "ok_song", of kSongs rows over about ten data pages, and a
// memo column whose first value spans several long-value rows.
mdbgen::DatabaseSpec Songs() {
  mdbgen::TableSpec songs{"ok_song",
                          {{.name = "S_Code", .kind = ColumnKind::kText, .size = 20},
                           {.name = "S_NAME", .kind = ColumnKind::kText, .size = 100},
                           {.name = "lyric", .kind = ColumnKind::kMemo}},
                          {}};
  for (int i = 0; i < kSongs; ++i) {
    songs.rows.push_back({"S" + std::to_string(100000 + i), "Song number " + std::to_string(i),
                          i == 0 ? nlohmann::json(std::string(10000, 'x')) : nullptr});
  }
  return {.sort_order_lcid = 1033, .tables = {songs}};
}

// Reads every row of every column of "ok_song"; the error, or "" with `*rows` set.
std::string ReadAll(const std::string& path, int64_t* rows = nullptr) {
  try {
    AccessDatabase db(path);
    auto table = db.OpenTable("ok_song");
    std::vector<Value> values;
    const std::vector<int> wanted = {0, 1, 2};
    int64_t count = 0;
    while (table->ReadRow(wanted, &values)) ++count;
    if (rows != nullptr) *rows = count;
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "";
}

struct DamageCase {
  const char* name;
  // Damages the file's bytes; `pages` are ok_song's. Returns the texts that
  // the error must hold besides the table and the file.
  std::function<std::vector<std::string>(std::vector<uint8_t>&, const TablePages&)> damage;
};

TEST(TableScanCheckTest, DamagedTablesFailNamingTableAndPage) {
  test_support::ScratchFolder folder;
  const std::string good = folder.File("good.mdb");
  mdbgen::WriteDatabase(Songs(), good);
  const std::vector<uint8_t> original = test_support::LoadBytes(good);
  const TablePages pages = test_support::LargestTable(original);
  ASSERT_GE(pages.data.size(), 4u);
  int64_t rows = 0;
  ASSERT_EQ(ReadAll(good, &rows), "");
  ASSERT_EQ(rows, kSongs);

  const std::vector<DamageCase> cases = {
      {"zeroed data page",
       [](std::vector<uint8_t>& bytes, const TablePages& t) -> std::vector<std::string> {
         const uint32_t page = t.data[1];
         const uint32_t lost = test_support::RowsOnPage(bytes, page);
         test_support::ZeroPage(bytes, page);
         return {
             "its definition records 300 rows, but a full read finds " + std::to_string(300 - lost),
             "page " + std::to_string(page) +
                 ", listed among its data pages, is zeroed or belongs to something else",
             "Compact and Repair"};
       }},
      {"page of another table copied over one",
       [](std::vector<uint8_t>& bytes, const TablePages& t) -> std::vector<std::string> {
         test_support::CopyPage(bytes, 1, t.data[3]);  // page 1 holds the usage maps
         return {"page " + std::to_string(t.data[3]) +
                 ", listed among its data pages, is zeroed or belongs"};
       }},
      {"row that cannot be decoded",
       [](std::vector<uint8_t>& bytes, const TablePages& t) -> std::vector<std::string> {
         test_support::EmptyRow(bytes, t.data[1], 5);
         return {"libmdb cannot decode row 5 of page " + std::to_string(t.data[1])};
       }},
      {"last row of a page that cannot be decoded",
       [](std::vector<uint8_t>& bytes, const TablePages& t) -> std::vector<std::string> {
         const uint32_t last = test_support::RowsOnPage(bytes, t.data[2]) - 1;
         test_support::EmptyRow(bytes, t.data[2], last);
         // Its bytes fall to the free space, which the page's header does not record.
         return {"page " + std::to_string(t.data[2]) + ", row " + std::to_string(last) +
                 " is damaged: its offset leaves"};
       }},
      {"long-value chain that loops",
       [](std::vector<uint8_t>& bytes, const TablePages&) -> std::vector<std::string> {
         test_support::LoopTheLongValueChain(bytes);
         return {"row 1 in storage order, column \"lyric\"",
                 "its long-value chain loops: it comes back to row"};
       }},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = original;
    const std::vector<std::string> expected = c.damage(bytes, pages);
    const std::string path = folder.File("damaged.mdb");
    test_support::SaveBytes(path, bytes);
    const std::string error = ReadAll(path);
    EXPECT_EQ(
        error.rfind("cannot read table \"ok_song\" of the Access database \"" + path + "\"", 0), 0u)
        << error;
    for (const std::string& part : expected)
      EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_NE(error.find("(the file is damaged"), std::string::npos) << error;
  }
}

// The row count of a table definition is a statistic: when the table's
// pages (it has no index) hold the rows read, a count off either way is
// stale, and the read goes on and says so.
TEST(TableScanCheckTest, AStaleRowCountAloneReadsOnAndIsRecorded) {
  test_support::ScratchFolder folder;
  const std::string path = folder.File("stale.mdb");
  mdbgen::WriteDatabase(Songs(), path);
  const std::vector<uint8_t> original = test_support::LoadBytes(path);
  const TablePages pages = test_support::LargestTable(original);
  for (const uint32_t recorded : {0u, 299u, 301u, 512u}) {
    SCOPED_TRACE(recorded);
    std::vector<uint8_t> bytes = original;
    test_support::SetRecordedRows(bytes, pages.definition, recorded);
    test_support::SaveBytes(path, bytes);
    AccessDatabase db(path);
    auto table = db.OpenTable("ok_song");
    std::vector<Value> values;
    const std::vector<int> wanted = {0, 1, 2};
    int64_t rows = 0;
    EXPECT_TRUE(db.StaleRowCounts().empty());
    while (table->ReadRow(wanted, &values)) ++rows;
    EXPECT_EQ(rows, kSongs);
    ASSERT_EQ(db.StaleRowCounts().size(), 1u);
    EXPECT_EQ(db.StaleRowCounts()[0].table, "ok_song");
    EXPECT_EQ(db.StaleRowCounts()[0].recorded, recorded);
    EXPECT_EQ(db.StaleRowCounts()[0].found, kSongs);
  }
}

// A table of a real sample with an index (compIndexTestV2000: 512 rows on
// pages of 151, 151, 151 and 59, one index): the index confirms the rows a
// read finds, so a count off is stale, while rows lost or read twice fail.
TEST(TableScanCheckTest, TheIndexesDecideWhetherAnotherRowCountIsDamage) {
  test_support::ScratchFolder folder;
  const std::vector<uint8_t> original =
      test_support::LoadBytes(test_support::AccessSample("compIndexTestV2000.mdb"));
  const TablePages pages = test_support::LargestTable(original);
  ASSERT_EQ(pages.data.size(), 4u);
  const std::string path = folder.File("indexed.mdb");
  auto read_all = [&](std::vector<StaleTableCount>* stale) -> std::string {
    try {
      AccessDatabase db(path);
      for (const std::string& name : db.TableNames()) {
        auto table = db.OpenTable(name);
        std::vector<int> all(table->columns().size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
        std::vector<Value> values;
        while (table->ReadRow(all, &values)) {
        }
      }
      *stale = db.StaleRowCounts();
    } catch (const ConversionError& e) {
      return e.what();
    }
    return "";
  };
  {
    std::vector<uint8_t> bytes = original;
    test_support::SetRecordedRows(bytes, pages.definition, 511);
    test_support::SaveBytes(path, bytes);
    std::vector<StaleTableCount> stale;
    EXPECT_EQ(read_all(&stale), "");
    ASSERT_EQ(stale.size(), 1u);
    EXPECT_EQ(stale[0].recorded, 511);
    EXPECT_EQ(stale[0].found, 512);
  }
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"a row flagged deleted",
       [&](std::vector<uint8_t>& bytes) {
         const size_t entry = test_support::PageStart(pages.data[1]) + 14 + 2 * 3;
         test_support::Put16(bytes, entry, test_support::Get16(bytes, entry) | 0xC000);
       },
       "its definition records 512 rows, but a full read finds 511, and its index 1 holds 512 "
       "entries"},
      {"a page copied over another",
       [&](std::vector<uint8_t>& bytes) {
         test_support::CopyPage(bytes, pages.data[0], pages.data[3]);
       },
       "its definition records 512 rows, but a full read finds 604, and its index 1 holds 512 "
       "entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = original;
    c.damage(bytes);
    test_support::SaveBytes(path, bytes);
    std::vector<StaleTableCount> stale;
    const std::string error = read_all(&stale);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("(the file is damaged"), std::string::npos) << error;
  }
}

// libmdb walks the usage map in page order, so only a damaged walk could
// come back to a page: the check, fed the rows of a page, of the next, and of
// the first again, fails on the page number, not on its contents.
TEST(TableScanCheckTest, APageReachedTwiceFails) {
  test_support::ScratchFolder folder;
  const std::string path = folder.File("songs.mdb");
  mdbgen::WriteDatabase(Songs(), path);
  const std::vector<uint8_t> bytes = test_support::LoadBytes(path);
  const TablePages pages = test_support::LargestTable(bytes);
  ASSERT_GE(pages.data.size(), 2u);
  const PageFile file(path);
  const FileHeader header = ReadFileHeader(file, path);
  const TableRowLayout layout{.jet3 = false,
                              .fixed_columns = {},
                              .has_variable_columns = true,
                              .max_columns = 3,
                              .column_numbers = {0, 1, 2}};
  TableScanCheck check(file, header, pages.definition, kSongs, "reading: ", layout, {},
                       [&] { return pages.data; });
  auto read_page = [&](uint32_t page) {
    const std::span<const uint8_t> page_bytes(&bytes[test_support::PageStart(page)],
                                              test_support::kJet4PageSize);
    for (uint32_t row = 0; row < test_support::RowsOnPage(bytes, page); ++row) {
      EXPECT_TRUE(check.RowRead(page, row, page_bytes));
    }
  };
  read_page(pages.data[0]);
  read_page(pages.data[1]);
  try {
    read_page(pages.data[0]);
    ADD_FAILURE() << "a page read twice passed";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "reading: the scan comes back to its page " +
                                         std::to_string(pages.data[0]) +
                                         ", whose rows it would read twice (the file is damaged)");
  }
}

// The real shapes that mdbgen writes (a stale row count backed by an index,
// rows moved to another page behind a pointer), damaged: each fails naming
// the table and, where the damage lies in a row, its page and row.
TEST(TableScanCheckTest, DamagedShapesFailNamingTablePageAndRow) {
  test_support::ScratchFolder folder;
  mdbgen::TableSpec moved{"moved",
                          {{.name = "id", .kind = ColumnKind::kLongInteger},
                           {.name = "name", .kind = ColumnKind::kText, .size = 40}},
                          {},
                          {{.name = "PrimaryKey", .columns = {"id"}, .primary = true}},
                          {.recorded_rows = 30, .moved_rows = {2, 7, 40}}};
  for (int i = 1; i <= 40; ++i) moved.rows.push_back({i, "name " + std::to_string(i)});
  const std::string good = folder.File("good.mdb");
  mdbgen::WriteDatabase({.tables = {moved}}, good);
  const std::vector<uint8_t> original = test_support::LoadBytes(good);
  const TablePages pages = test_support::LargestTable(original);

  // The rows with the 0x4000 flag alone: their place and their pointer.
  struct MovedRow {
    uint32_t page, row;
    size_t pointer;  // in the file
  };
  std::vector<MovedRow> pointers;
  for (const uint32_t page : pages.data) {
    const size_t start = test_support::PageStart(page);
    for (uint32_t row = 0; row < test_support::RowsOnPage(original, page); ++row) {
      const uint32_t entry = test_support::Get16(original, start + 14 + 2 * row);
      if ((entry & 0xC000) == 0x4000) pointers.push_back({page, row, start + (entry & 0x1FFF)});
    }
  }
  ASSERT_EQ(pointers.size(), 3u);
  const uint32_t target_page = test_support::Get32(original, pointers[0].pointer) >> 8;

  auto read_all = [&](const std::string& path, int64_t* rows) -> std::string {
    try {
      AccessDatabase db(path);
      auto table = db.OpenTable("moved");
      std::vector<Value> values;
      const std::vector<int> wanted = {0, 1};
      while (table->ReadRow(wanted, &values)) ++*rows;
    } catch (const ConversionError& e) {
      return e.what();
    }
    return "";
  };
  int64_t rows = 0;
  ASSERT_EQ(read_all(good, &rows), "");
  ASSERT_EQ(rows, 40);

  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    std::vector<std::string> says;
  };
  const std::string first = "page " + std::to_string(pointers[0].page) + ", row " +
                            std::to_string(pointers[0].row) + " is damaged: it was moved to row ";
  const std::vector<Case> cases = {
      {"a stale count whose index disagrees too: a row flagged deleted",
       [&](std::vector<uint8_t>& bytes) {
         const size_t entry = test_support::PageStart(pages.data[0]) + 14 + 2 * 5;
         test_support::Put16(bytes, entry, test_support::Get16(bytes, entry) | 0xC000);
       },
       {"its definition records 30 rows, but a full read finds 39, and its index 1 holds 40 "
        "entries"}},
      {"a pointer to a page the table does not own",
       [&](std::vector<uint8_t>& bytes) {
         test_support::Put32(bytes, pointers[0].pointer, 1u << 8);  // the usage maps' page
       },
       {first + "0 of page 1, which is not one of the table's pages"}},
      {"a pointer beyond the file",
       [&](std::vector<uint8_t>& bytes) {
         test_support::Put32(bytes, pointers[0].pointer, 0xFFFF00u);
       },
       {first + "0 of page 65535, which is not one of the table's pages"}},
      {"a pointer to a row that is not there",
       [&](std::vector<uint8_t>& bytes) {
         test_support::Put32(bytes, pointers[0].pointer, target_page << 8 | 200);
       },
       {first + "200 of page " + std::to_string(target_page) + ", which holds no such row"}},
      {"a pointer to a row that was never moved",
       [&](std::vector<uint8_t>& bytes) {
         test_support::Put32(bytes, pointers[0].pointer, pages.data[0] << 8 | 0);
       },
       {first + "0 of page " + std::to_string(pages.data[0]) +
        ", where no row moved from another page lies"}},
      {"two pointers to one row",
       [&](std::vector<uint8_t>& bytes) {
         test_support::Put32(bytes, pointers[1].pointer,
                             test_support::Get32(bytes, pointers[0].pointer));
       },
       {"page " + std::to_string(pointers[0].page) + ", row " + std::to_string(pointers[0].row) +
            " and page " + std::to_string(pointers[1].page) + ", row " +
            std::to_string(pointers[1].row) + " were both moved to row ",
        "which would be read twice"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = original;
    c.damage(bytes);
    const std::string path = folder.File("damaged.mdb");
    test_support::SaveBytes(path, bytes);
    int64_t read = 0;
    const std::string error = read_all(path, &read);
    EXPECT_EQ(error.rfind("cannot read table \"moved\" of the Access database \"" + path + "\"", 0),
              0u)
        << error;
    for (const std::string& part : c.says) EXPECT_NE(error.find(part), std::string::npos) << error;
    EXPECT_NE(error.find("(the file is damaged"), std::string::npos) << error;
  }
}

// Access keeps the row count of its user tables exact, also with deleted rows
// (delTestV2000) and rows moved to other pages (overflowTestV2000); the
// counts of some system tables it does not (testV2000's MSysACEs holds 64
// rows and records 61), which is why only user tables are checked.
TEST(TableScanCheckTest, EveryUserTableOfTheSamplesReadsItsRecordedRows) {
  int tables = 0;
  for (const std::string& file : test_support::AccessSampleFiles()) {
    if (file.ends_with("/passwordV2000.mdb")) continue;
    SCOPED_TRACE(file);
    AccessDatabase db(file);
    for (const std::string& name : db.TableNames()) {
      auto table = db.OpenTable(name);
      std::vector<int> all(table->columns().size());
      for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
      std::vector<Value> values;
      int64_t rows = 0;
      while (table->ReadRow(all, &values)) ++rows;
      EXPECT_EQ(rows, table->row_count()) << name;
      ++tables;
    }
  }
  EXPECT_GT(tables, 10);
}

}  // namespace
}  // namespace ktvcat
