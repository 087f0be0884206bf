// The shapes of a table that real Access files hold and that TableWriter
// writes on request (TableShape, the column fields deleted, added_after_row
// and number, indexes): for each, the written pages have the shape (decoded
// here byte by byte, compared with rows Access itself wrote where a sample
// has them) and libmdb reads exactly the intended rows. And the
// declarations of a shape that cannot be written, refused naming the spot.

#include "mdbgen/table_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "access_samples.h"
#include "libmdb_table.h"
#include "mdbgen/jet4_format.h"
#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace mdbgen {
namespace {

using ktvcat::test_support::CommandOutput;
using ktvcat::test_support::ReadFileBytes;
using mdbgen_test::LibmdbTable;
using mdbgen_test::ReadIndexesWithLibmdb;
using mdbgen_test::ReadWithLibmdb;
using nlohmann::json;

// Writes small tables from JSON descriptions and checks each file in two independent ways.
// ReadWithLibmdb gives the values a reader sees and the table's definition page; Pages takes that
// page number, finds the data pages the table owns and cuts them into raw rows and index entries.
// Two shapes are also compared byte by byte with sample files that Access wrote. The last test
// feeds in declarations that contradict themselves or the format and expects an error naming the
// spot, with no file left.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
// Joins two little-endian halves. A row pointer read this way becomes page << 8 | row, because its
// first byte is the row number and the next three are the page; the index checks use the same
// form.
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// One row of a data page as the page stores it.
struct StoredRow {
  uint32_t offset_entry = 0;  // with its flags
  std::string bytes;
};

// A file's pages, decoded as a reader would.
class Pages {
 public:
  // Reads the whole file at once, so a Pages object keeps describing this file even after a later
  // Write replaces it on disk.
  explicit Pages(const std::string& path) : bytes_(ReadFileBytes(path)) {}

  std::string Page(uint32_t n) const { return bytes_.substr(n * jet4::kPageSize, jet4::kPageSize); }
  // The data pages owned by the table at `definition`, in file order.
  std::vector<uint32_t> DataPagesOf(uint32_t definition) const {
    std::vector<uint32_t> pages;
    for (uint32_t n = 0; n < bytes_.size() / jet4::kPageSize; ++n) {
      const std::string page = Page(n);
      // Both conditions are needed: the page type keeps out definitions and index pages, whose
      // bytes at this offset mean something else, and the owner keeps out the data pages of other
      // tables.
      if (page[0] == jet4::kPageData && U32(page, jet4::kDataOwnerOffset) == definition) {
        pages.push_back(n);
      }
    }
    return pages;
  }
  // The page stores only where each row starts. Rows are packed downward from the page end, so a
  // row ends where the row before it starts, and the first ends at 4096. Entries 4091 and 4084
  // thus give rows of 5 and 7 bytes. The loop must run in row order for this to hold.
  std::vector<StoredRow> Rows(uint32_t n) const {
    const std::string page = Page(n);
    std::vector<StoredRow> rows;
    uint32_t end = jet4::kPageSize;
    for (uint32_t r = 0; r < U16(page, jet4::kDataRowCountOffset); ++r) {
      const uint32_t entry = U16(page, jet4::kDataRowOffsetsStart + 2 * r);
      // The flags share the entry with the offset and must be masked off first, or a moved or
      // deleted row would seem to start beyond the page.
      const uint32_t start = entry & jet4::kRowOffsetMask;
      rows.push_back({entry, page.substr(start, end - start)});
      // A place without bytes has the same start as the row before it, so its string comes out
      // empty and the next row is still measured correctly.
      end = start;
    }
    return rows;
  }
  // Every row of the table's data pages, in storage order.
  std::vector<StoredRow> RowsOf(uint32_t definition) const {
    std::vector<StoredRow> rows;
    // Places that hold only a pointer, overflow bytes and deleted places are all included, so the
    // result can be longer than the table's list of live rows.
    for (uint32_t page : DataPagesOf(definition)) {
      for (StoredRow& row : Rows(page)) rows.push_back(std::move(row));
    }
    return rows;
  }
  // The entries of an index page, as its entry mask delimits them.
  std::vector<std::string> IndexEntries(uint32_t n) const {
    // The mask has one bit for each byte position after the start of the entries, lowest bit
    // first. A set bit marks where one entry ends and the next begins: bits 9 and 18 would give
    // the entries at 0 to 8 and 9 to 17.
    const std::string page = Page(n);
    std::vector<std::string> entries;
    size_t start = 0;
    // Position 0 is skipped because the first entry begins there without needing a mark; a cut at
    // 0 would only add an empty entry.
    for (size_t at = 1; at <= jet4::kPageSize - jet4::kIndexEntriesStart; ++at) {
      // The shift binds tighter than the &, so this tests one bit. A negative char is harmless
      // here, since only the lowest bit of the shifted value is kept.
      if (page[jet4::kIndexEntryMaskOffset + at / 8] >> (at % 8) & 1) {
        entries.push_back(page.substr(jet4::kIndexEntriesStart + start, at - start));
        start = at;
      }
    }
    return entries;
  }
  // The rows (page << 8 | row) that the leaf entries under index page `n`
  // point to, in order: node entries end with their child's page, and the
  // last child is the node's tail page.
  std::vector<unsigned> IndexedRows(uint32_t n) const {
    // Walks the tree depth first, from left to right, so the rows come out in key order. In a leaf
    // the last four bytes of an entry are three bytes of page and one of row; in a node they are
    // the child's page number.
    std::vector<unsigned> rows;
    const std::string page = Page(n);
    for (const std::string& entry : IndexEntries(n)) {
      // Index entries hold this number with the high byte first, unlike the other numbers decoded
      // here, so U32 would give the wrong value. The casts stop bytes above 127 from being
      // sign-extended into the higher ones.
      const uint32_t last4 = static_cast<uint8_t>(entry[entry.size() - 4]) << 24 |
                             static_cast<uint8_t>(entry[entry.size() - 3]) << 16 |
                             static_cast<uint8_t>(entry[entry.size() - 2]) << 8 |
                             static_cast<uint8_t>(entry[entry.size() - 1]);
      if (page[0] == jet4::kPageIndexLeaf) {
        rows.push_back(last4);
      } else {
        for (unsigned row : IndexedRows(last4)) rows.push_back(row);
      }
    }
    // The tail page holds the keys after those of the listed children, so it is visited last.
    // Without this step its rows would be missing from the result.
    if (page[0] == jet4::kPageIndexNode) {
      for (unsigned row : IndexedRows(U32(page, jet4::kIndexTailPageOffset))) rows.push_back(row);
    }
    return rows;
  }
  // The table definition (first page only: the tests' tables fit one).
  std::string Definition(uint32_t page) const { return Page(page); }

 private:
  std::string bytes_;
};

// Gives two lowercase digits for each byte with single spaces between, such as 02 00 01, so that a
// failed comparison shows readable bytes. The loop variable is unsigned to keep c >> 4 within 0 to
// 15, a valid index into the digits.
std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// libmdb's values of a table: its text, or "NULL".
std::vector<std::vector<std::string>> Values(const LibmdbTable& table) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : table.rows) {
    out.emplace_back();
    // Spelling out NULL keeps a null cell apart from an empty text in the comparisons.
    for (const auto& cell : row) out.back().push_back(cell.is_null ? "NULL" : cell.text);
  }
  return out;
}

std::vector<std::string> ColumnNames(const LibmdbTable& table) {
  std::vector<std::string> names;
  for (const auto& column : table.columns) names.push_back(column.name);
  return names;
}

class TableShapesTest : public ::testing::Test {
 protected:
  // Writes the one table `table` (a JSON table description) and returns the path.
  std::string Write(const json& table) {
    // Each call in a test uses the same file name, so a second Write replaces the first database.
    // Whatever a test needs from the earlier one must be read before that.
    const std::string path = dir_.File("shape.mdb");
    WriteDatabase(ParseDescription(json{{"tables", json::array({table})}}), path);
    return path;
  }
  ktvcat::test_support::ScratchFolder dir_{"mdbgen-shapes"};
};

TEST_F(TableShapesTest, StaleRowCountInBothDirectionsWithIndexesHoldingTheTrueRows) {
  struct Case {
    int rows;
    int recorded;
  };
  // The recorded count is tried below the true one, above it and at zero. The 700 rows also make
  // the indexes outgrow a single leaf page, which the end of the loop treats apart.
  for (const Case c : {Case{9, 8}, Case{9, 12}, Case{3, 0}, Case{700, 636}}) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, " + std::to_string(c.recorded) + " recorded");
    // Keys in the reverse of the storage order, so that the index order is
    // its own.
    json rows = json::array();
    // The ids run downward, so with 9 rows the first stored row has id 9. The third value is the
    // group, id % 3, which the second index puts before the id.
    for (int i = c.rows; i >= 1; --i) rows.push_back({i, "row " + std::to_string(i), i % 3});
    const std::string path =
        Write({{"name", "Stale"},
               {"recorded_rows", c.recorded},
               {"columns",
                {{{"name", "id"}, {"type", "Long Integer"}},
                 {{"name", "t"}, {"type", "Text"}},
                 {{"name", "g"}, {"type", "Byte"}}}},
               {"indexes",
                {{{"name", "PrimaryKey"}, {"columns", {"id"}}, {"primary", true}},
                 {{"name", "ByGroup"}, {"columns", {"g", "id"}}}}},
               {"rows", rows}});
    const LibmdbTable table = ReadWithLibmdb(path, "Stale");
    EXPECT_EQ(table.declared_rows, static_cast<unsigned>(c.recorded));
    ASSERT_EQ(table.rows.size(), static_cast<size_t>(c.rows));
    for (int i = 0; i < c.rows; ++i)
      EXPECT_EQ(table.rows[i][1].text, "row " + std::to_string(c.rows - i));
    // mdb-count prints the recorded count.
    EXPECT_EQ(CommandOutput({"mdb-count", path, "Stale"}), std::to_string(c.recorded) + "\n");

    // Every index holds one entry per stored row, counted in the definition too.
    const Pages pages(path);
    std::map<int, uint32_t> place_of_key;  // id -> page << 8 | row
    for (uint32_t page : pages.DataPagesOf(table.definition_page)) {
      const auto rows_of_page = pages.Rows(page);
      for (uint32_t r = 0; r < rows_of_page.size(); ++r) {
        // The id is the first fixed column and starts at byte 2, after the row's two-byte column
        // count.
        place_of_key[static_cast<int>(U32(rows_of_page[r].bytes, 2))] = page << 8 | r;
      }
    }
    // The map is keyed by id, so a matching size shows that no row was lost and no id was decoded
    // twice.
    ASSERT_EQ(place_of_key.size(), static_cast<size_t>(c.rows));
    const std::string definition = pages.Definition(table.definition_page);
    EXPECT_EQ(U32(definition, jet4::kTdefIndexCountOffset), 2u);
    EXPECT_EQ(U32(definition, jet4::kTdefRealIndexCountOffset), 2u);
    // The records with the entry counts come first, one for each index, at the offset where the
    // column entries would start in a table without indexes. Their counts must be the true number
    // of rows even where the table's recorded count is not.
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(U32(definition, jet4::kTdefColumnsStart + jet4::kTdefIndexCountRecordSize * i +
                                    jet4::kTdefIndexEntryCountOffset),
                static_cast<uint32_t>(c.rows));
    }
    const auto indexes = ReadIndexesWithLibmdb(path, "Stale");
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0].name, "PrimaryKey");
    EXPECT_EQ(indexes[0].type, jet4::kIndexTypePrimary);
    EXPECT_EQ(indexes[0].flags & jet4::kIndexFlagUnique, jet4::kIndexFlagUnique);
    EXPECT_EQ(indexes[0].columns, std::vector<std::string>{"id"});
    EXPECT_EQ(indexes[1].columns, (std::vector<std::string>{"g", "id"}));
    EXPECT_EQ(indexes[1].flags & jet4::kIndexFlagUnique, 0);
    // The map iterates in ascending id, so this is the order in which the primary key index must
    // list the rows.
    std::vector<unsigned> by_id;
    for (const auto& [id, place] : place_of_key) by_id.push_back(place);
    std::vector<unsigned> by_group;
    // Group first, then id: with 9 rows the expected ids are 3, 6, 9, then 1, 4, 7, then 2, 5, 8.
    for (int g = 0; g < 3; ++g) {
      for (const auto& [id, place] : place_of_key) {
        if (id % 3 == g) by_group.push_back(place);
      }
    }
    EXPECT_EQ(pages.IndexedRows(indexes[0].root_page), by_id);
    EXPECT_EQ(pages.IndexedRows(indexes[1].root_page), by_group);
    if (c.rows < 400) {  // one leaf page: libmdb's walk returns each entry once
      EXPECT_EQ(pages.Page(indexes[0].root_page)[0], jet4::kPageIndexLeaf);
      EXPECT_EQ(indexes[0].entries, by_id);
      EXPECT_EQ(indexes[1].entries, by_group);
    } else {
      // Leaves under a node page. libmdb 1.0.0 walks the first leaf only, as
      // it does on an index that Access wrote over several leaves.
      EXPECT_EQ(pages.Page(indexes[0].root_page)[0], jet4::kPageIndexNode);
      const size_t first_leaf = indexes[0].entries.size();
      EXPECT_LT(first_leaf, by_id.size());
      // Since only the first leaf comes back, its entries must be the beginning of the full key
      // order; IndexedRows has already checked the rest.
      EXPECT_TRUE(std::equal(indexes[0].entries.begin(), indexes[0].entries.end(), by_id.begin()));
    }
  }
}

TEST_F(TableShapesTest, DeletedColumnsKeepTheirBytesInEveryRowAsAccessLeavesThem) {
  // delColTestV2000.mdb's Table1 as Access wrote it: columns id, a deleted
  // Long Integer, id2, data, a deleted Text, data2.
  const std::string path =
      Write({{"name", "Table1"},
             {"columns",
              {{{"name", "id"}, {"type", "Long Integer"}},
               {{"name", "gone"}, {"type", "Long Integer"}, {"deleted", true}},
               {{"name", "id2"}, {"type", "Long Integer"}},
               {{"name", "data"}, {"type", "Text"}, {"size", 50}},
               {{"name", "gone2"}, {"type", "Text"}, {"deleted", true}},
               {{"name", "data2"}, {"type", "Text"}, {"size", 50}}}},
             {"rows",
              {{0, 1, 2, "foo", "foo_deleted", "foo2"}, {3, 4, 5, "bar", "bar_deleted", "bar2"}}}});
  const LibmdbTable table = ReadWithLibmdb(path, "Table1");
  EXPECT_EQ(ColumnNames(table), (std::vector<std::string>{"id", "id2", "data", "data2"}));
  EXPECT_EQ(Values(table), (std::vector<std::vector<std::string>>{{"0", "2", "foo", "foo2"},
                                                                  {"3", "5", "bar", "bar2"}}));

  const Pages written(path);
  const Pages access(ktvcat::test_support::AccessSample("delColTestV2000.mdb"));
  // The page number of Table1's definition in the sample file, needed because that file is not
  // looked up through libmdb.
  constexpr uint32_t kAccessDefinition = 24;
  const auto rows = written.RowsOf(table.definition_page);
  const auto access_rows = access.RowsOf(kAccessDefinition);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(access_rows.size(), 2u);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Matching bytes cover the values of the deleted columns too, which libmdb does not show and
    // the checks above cannot see.
    EXPECT_EQ(Hex(rows[i].bytes), Hex(access_rows[i].bytes)) << "row " << i;
  }
  // The definition counts the deleted columns among a row's columns and its
  // variable columns, not among the table's, and keeps the gaps in the
  // column numbers, fixed offsets and variable indexes.
  const std::string definition = written.Definition(table.definition_page);
  const std::string access_definition = access.Definition(kAccessDefinition);
  for (size_t at :
       {jet4::kTdefMaxColumnsOffset, jet4::kTdefVarColumnsOffset, jet4::kTdefColumnCountOffset}) {
    EXPECT_EQ(U16(definition, at), U16(access_definition, at)) << "at " << at;
  }
  // In the sample the index count records come before the column entries, so they must be skipped.
  // The written table declares no index, so its entries begin directly at kTdefColumnsStart.
  const size_t access_columns =
      jet4::kTdefColumnsStart +
      jet4::kTdefIndexCountRecordSize * U32(access_definition, jet4::kTdefRealIndexCountOffset);
  // Only the four live columns have entries. As the deleted ones still use up numbers, the live
  // columns should be numbered 0, 2, 3 and 5.
  for (size_t c = 0; c < 4; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    const size_t mine = jet4::kTdefColumnsStart + jet4::kTdefColumnEntrySize * c;
    const size_t theirs = access_columns + jet4::kTdefColumnEntrySize * c;
    EXPECT_EQ(U16(definition, mine + jet4::kColNumber),
              U16(access_definition, theirs + jet4::kColNumber));
    EXPECT_EQ(U16(definition, mine + jet4::kColVarIndex),
              U16(access_definition, theirs + jet4::kColVarIndex));
    // The fixed offset is compared only for columns flagged as fixed; Text columns are located
    // through their variable index instead.
    if (definition[mine + jet4::kColFlags] & jet4::kColFlagFixed) {
      EXPECT_EQ(U16(definition, mine + jet4::kColFixedOffset),
                U16(access_definition, theirs + jet4::kColFixedOffset));
    }
  }
}

// A row written before a column existed has a smaller column count and a shorter null mask, and it
// is never rewritten. libmdb then gives NULL for a missing Long Integer or Text, but 0 for a
// missing Yes/No column.
TEST_F(TableShapesTest, ColumnsAddedAfterRowsWereWrittenAreMissingFromThoseRows) {
  struct Case {
    std::string label;
    json columns;
    json rows;
    std::vector<std::string> stored;  // the rows' bytes
    std::vector<std::vector<std::string>> libmdb;
  };
  // A row starts with its two-byte column count and ends with the null mask, one bit for each
  // column number. A Yes/No value lives only in that mask: 02 00 01 is two columns with the first
  // true, and 03 00 07 is three columns, all true. In the case with an inserted column, the mask
  // 06 sets bits 1 and 2, for b and mid, because the bits follow the numbers and not the order
  // shown.
  const std::vector<Case> cases = {
      {"Yes/No columns, one added after two rows",
       {{{"name", "a"}, {"type", "Yes/No"}},
        {{"name", "b"}, {"type", "Yes/No"}},
        {{"name", "c"}, {"type", "Yes/No"}, {"added_after_row", 2}}},
       {{true, false, nullptr}, {false, true, false}, {true, true, true}},
       {"02 00 01", "02 00 02", "03 00 07"},
       {{"1", "0", "0"}, {"0", "1", "0"}, {"1", "1", "1"}}},
      // As a real table holds them (two Long Integer and a Yes/No column,
      // then a Long Integer added): 03 00, two longs, the null mask.
      {"a Long Integer added after two rows",
       {{{"name", "zhzno"}, {"type", "Long Integer"}},
        {{"name", "tpno"}, {"type", "Long Integer"}},
        {{"name", "zhzpay"}, {"type", "Yes/No"}},
        {{"name", "ymjsno"}, {"type", "Long Integer"}, {"added_after_row", 2}}},
       {{1, 3, false, nullptr}, {3, 7, false, nullptr}, {5, 9, true, 11}},
       {"03 00 01 00 00 00 03 00 00 00 03", "03 00 03 00 00 00 07 00 00 00 03",
        "04 00 05 00 00 00 09 00 00 00 0b 00 00 00 0f"},
       {{"1", "3", "0", "NULL"}, {"3", "7", "0", "NULL"}, {"5", "9", "1", "11"}}},
      // A Yes/No column inserted between two others: shown second, numbered
      // last, so rows hold it last.
      {"a Yes/No column inserted after one row",
       {{{"name", "a"}, {"type", "Yes/No"}},
        {{"name", "mid"}, {"type", "Yes/No"}, {"number", 2}, {"added_after_row", 1}},
        {{"name", "b"}, {"type", "Yes/No"}, {"number", 1}}},
       {{true, false, true}, {false, true, true}},
       {"02 00 03", "03 00 06"},
       {{"1", "1", "0"}, {"0", "1", "1"}}},
      {"a Text column and a Memo added after one row of a table without variable columns",
       {{{"name", "n"}, {"type", "Integer"}},
        {{"name", "t"}, {"type", "Text"}, {"added_after_row", 1}},
        {{"name", "m"}, {"type", "Memo"}, {"added_after_row", 1}}},
       {{1, nullptr, nullptr}, {2, "x", "memo"}},
       // The first row keeps a variable-column count of 0 before its null mask.
       {"01 00 01 00 00 00 01", ""},
       {{"1", "NULL", "NULL"}, {"2", "x", "memo"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = Write({{"name", "Added"}, {"columns", c.columns}, {"rows", c.rows}});
    const LibmdbTable table = ReadWithLibmdb(path, "Added");
    EXPECT_EQ(Values(table), c.libmdb);
    // The Pages object is gone after this statement; the rows stay valid because RowsOf returns
    // copies of the bytes.
    const auto rows = Pages(path).RowsOf(table.definition_page);
    ASSERT_EQ(rows.size(), c.stored.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!c.stored[i].empty()) {
        EXPECT_EQ(Hex(rows[i].bytes), c.stored[i]) << "row " << i;
      }
    }
  }
}

TEST_F(TableShapesTest, RowsEndWithAVariableColumnCountWhereTheTableHasNoVariableColumns) {
  const std::string path = Write(
      {{"name", "Trail"},
       {"trailing_variable_count", true},
       {"columns", {{{"name", "a"}, {"type", "Yes/No"}}, {{"name", "b"}, {"type", "Yes/No"}}}},
       {"rows", {{true, false}, {false, true}}}});
  const LibmdbTable table = ReadWithLibmdb(path, "Trail");
  EXPECT_EQ(Values(table), (std::vector<std::vector<std::string>>{{"1", "0"}, {"0", "1"}}));
  const auto rows = Pages(path).RowsOf(table.definition_page);
  ASSERT_EQ(rows.size(), 2u);
  // 5 bytes where the two columns take 3: the column count, the variable
  // column count (0), the null mask.
  EXPECT_EQ(Hex(rows[0].bytes), "02 00 00 00 01");
  EXPECT_EQ(Hex(rows[1].bytes), "02 00 00 00 02");
  // The definition still declares no variable columns, so the extra count shows up only in the
  // rows.
  EXPECT_EQ(U16(Pages(path).Definition(table.definition_page), jet4::kTdefVarColumnsOffset), 0u);
}

// Full pages must match in every byte, header and unused space included. Anything left over from
// earlier rows or varying by page would show up here.
TEST_F(TableShapesTest, PagesFullOfIdenticalRowsAreIdentical) {
  json rows = json::array();
  for (int i = 0; i < 1000; ++i) rows.push_back({7, "the same song title, again and again"});
  const std::string path =
      Write({{"name", "Same"},
             {"columns", {{{"name", "n"}, {"type", "Integer"}}, {{"name", "t"}, {"type", "Text"}}}},
             {"rows", rows}});
  const LibmdbTable table = ReadWithLibmdb(path, "Same");
  ASSERT_EQ(table.rows.size(), 1000u);
  for (const auto& row : table.rows) ASSERT_EQ(row[1].text, "the same song title, again and again");
  const Pages pages(path);
  const std::vector<uint32_t> data = pages.DataPagesOf(table.definition_page);
  // At least four pages means that two or more full pages are compared with the first, since the
  // loop leaves out the last page.
  ASSERT_GE(data.size(), 4u);
  for (size_t i = 1; i + 1 < data.size(); ++i) {
    EXPECT_TRUE(pages.Page(data[i]) == pages.Page(data[0])) << "page " << data[i];
  }
  EXPECT_FALSE(pages.Page(data.back()) == pages.Page(data[0]));  // the last holds fewer
}

// Row numbers in the description count from 1 and places on a page from 0, so moved rows 2, 4 and
// 5 are at places 1, 3 and 4. Each place keeps its number and holds a pointer; the row itself is
// stored on an overflow page.
TEST_F(TableShapesTest, MovedRowsPointToTheirBytesOnAnotherPageOfTheTable) {
  const std::string path =
      Write({{"name", "Moved"},
             {"moved_rows", {2, 4, 5}},
             {"indexes", {{{"name", "PrimaryKey"}, {"columns", {"id"}}, {"primary", true}}}},
             {"columns",
              {{{"name", "id"}, {"type", "Long Integer"}},
               {{"name", "t"}, {"type", "Text"}},
               {{"name", "b"}, {"type", "Yes/No"}}}},
             {"rows",
              {{1, "row1", true},
               {2, "row2 grew", false},
               {3, "row3", true},
               {4, nullptr, true},
               {5, "row5 grew too", false},
               {6, "row6", false}}}});
  const LibmdbTable table = ReadWithLibmdb(path, "Moved");
  // libmdb passes over a place with the 0x4000 flag and reads the bytes it
  // points to where they are, as rows of their page (0x8000 is no skip for
  // libmdb): every row once, the moved ones after the others.
  EXPECT_EQ(Values(table), (std::vector<std::vector<std::string>>{{"1", "row1", "1"},
                                                                  {"3", "row3", "1"},
                                                                  {"6", "row6", "0"},
                                                                  {"2", "row2 grew", "0"},
                                                                  {"4", "NULL", "1"},
                                                                  {"5", "row5 grew too", "0"}}));
  EXPECT_EQ(table.declared_rows, 6u);

  const Pages pages(path);
  const std::vector<uint32_t> data = pages.DataPagesOf(table.definition_page);
  ASSERT_EQ(data.size(), 2u);
  // The home page comes first because row 1 is not moved and is stored before any overflow page is
  // needed. Where the first row is moved, as in the tests with orphans and with tiny rows, the
  // order is reversed.
  const auto home = pages.Rows(data[0]);
  const auto overflow = pages.Rows(data[1]);
  ASSERT_EQ(home.size(), 6u);
  ASSERT_EQ(overflow.size(), 3u);
  // The unmoved rows 1, 3 and 6 must have neither flag in their entries.
  for (size_t r : {0u, 2u, 5u}) EXPECT_EQ(home[r].offset_entry & ~jet4::kRowOffsetMask, 0u);
  for (size_t moved = 0; moved < 3; ++moved) {
    // Translates the order of moving into the place on the home page: the moved rows 0, 1 and 2
    // come from places 1, 3 and 4.
    const StoredRow& place = home[std::vector<size_t>{1, 3, 4}[moved]];
    SCOPED_TRACE("moved row " + std::to_string(moved));
    EXPECT_EQ(place.offset_entry & ~jet4::kRowOffsetMask, jet4::kRowMoved);
    ASSERT_GE(place.bytes.size(), jet4::kMovedRowPointerSize);
    // The bytes were added to the overflow page in the order of moving, so the row numbers there
    // are simply 0, 1 and 2.
    EXPECT_EQ(static_cast<uint8_t>(place.bytes[0]), moved);  // the row number
    EXPECT_EQ(U32(place.bytes, 0) >> 8, data[1]);            // the 3-byte page number
    EXPECT_EQ(overflow[moved].offset_entry & ~jet4::kRowOffsetMask, jet4::kRowDeleted);
    // The place keeps the row's own bytes after the pointer, as an update leaves them.
    EXPECT_EQ(place.bytes.substr(4), overflow[moved].bytes.substr(4));
  }
  // The index points to the rows' places, not to where their bytes went.
  const auto indexes = ReadIndexesWithLibmdb(path, "Moved");
  ASSERT_EQ(indexes.size(), 1u);
  std::vector<unsigned> places;
  for (unsigned r = 0; r < 6; ++r) places.push_back(data[0] << 8 | r);
  EXPECT_EQ(indexes[0].entries, places);
}

// A row moved within its page takes two places in a row, the pointer and then the bytes, which
// shifts the later rows: row 4 of the description is at place 4 and not 3.
TEST_F(TableShapesTest, RowsMovedWithinTheirPagePointToTheNextPlace) {
  const std::string path = Write(
      {{"name", "Within"},
       {"moved_within_page_rows", {2}},
       {"moved_rows", {3}},
       {"indexes", {{{"name", "PrimaryKey"}, {"columns", {"id"}}, {"primary", true}}}},
       {"columns", {{{"name", "id"}, {"type", "Long Integer"}}, {{"name", "t"}, {"type", "Text"}}}},
       {"rows",
        {{1, "one"}, {2, "two, moved on its page"}, {3, "three, moved away"}, {4, "four"}}}});
  const LibmdbTable table = ReadWithLibmdb(path, "Within");
  // Row 2 keeps its position because its bytes are at the next place of the same page. Row 3 comes
  // last, since its bytes are on the later overflow page.
  EXPECT_EQ(Values(table), (std::vector<std::vector<std::string>>{{"1", "one"},
                                                                  {"2", "two, moved on its page"},
                                                                  {"4", "four"},
                                                                  {"3", "three, moved away"}}));
  const Pages pages(path);
  const auto data = pages.DataPagesOf(table.definition_page);
  ASSERT_EQ(data.size(), 2u);
  const auto home = pages.Rows(data[0]);
  ASSERT_EQ(home.size(), 5u);  // 1, 2's pointer, 2's bytes, 3's pointer, 4
  EXPECT_EQ(home[1].offset_entry & ~jet4::kRowOffsetMask, jet4::kRowMoved);
  // The pointer names its own page and place 2, directly after place 1 where it stands.
  EXPECT_EQ(U32(home[1].bytes, 0), data[0] << 8 | 2);
  EXPECT_EQ(home[2].offset_entry & ~jet4::kRowOffsetMask, jet4::kRowDeleted);
  EXPECT_EQ(U32(home[2].bytes, 2), 2u);  // the id of row 2
  EXPECT_EQ(U32(home[3].bytes, 0), data[1] << 8 | 0);
  // Place 2 has no entry of its own: it holds the bytes of row 2, which the index already reaches
  // through the pointer at place 1.
  EXPECT_EQ(ReadIndexesWithLibmdb(path, "Within")[0].entries,
            (std::vector<unsigned>{data[0] << 8 | 0, data[0] << 8 | 1, data[0] << 8 | 3,
                                   data[0] << 8 | 4}));
}

// The rows are parsed from text because nlohmann json turns a braced list of pairs into an object
// when each pair begins with a string. Written with braces, "z", "x" and "v" would become keys.
TEST_F(TableShapesTest, DeletedRowsLeaveAFlaggedPlaceWithoutBytesAsAccessDoes) {
  // delTestV2000.mdb's table with two Text columns: three rows, the second
  // deleted.
  const std::string path =
      Write({{"name", "Deleted"},
             {"deleted_rows", {2}},
             {"columns",
              {{{"name", "a"}, {"type", "Text"}, {"compressed", false}},
               {{"name", "b"}, {"type", "Text"}, {"compressed", false}}}},
             {"rows", json::parse(R"([["z", "y"], ["x", "w"], ["v", "u"]])")}});
  const LibmdbTable table = ReadWithLibmdb(path, "Deleted");
  EXPECT_EQ(Values(table), (std::vector<std::vector<std::string>>{{"z", "y"}, {"v", "u"}}));
  // Without recorded_rows the count covers the live rows only: three described, one deleted.
  EXPECT_EQ(table.declared_rows, 2u);
  const Pages written(path);
  const Pages access(ktvcat::test_support::AccessSample("delTestV2000.mdb"));
  // The page of the sample file that holds the three rows, read directly without going through its
  // definition.
  constexpr uint32_t kAccessPage = 31;
  const auto data = written.DataPagesOf(table.definition_page);
  ASSERT_EQ(data.size(), 1u);
  const auto rows = written.Rows(data[0]);
  const auto access_rows = access.Rows(kAccessPage);
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(access_rows.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    // The whole entry is compared, flags and offset together, so the rows must also lie at the
    // same positions on the page as in the sample.
    EXPECT_EQ(rows[r].offset_entry, access_rows[r].offset_entry) << "row " << r;
    EXPECT_EQ(Hex(rows[r].bytes), Hex(access_rows[r].bytes)) << "row " << r;
  }
  EXPECT_TRUE(rows[1].bytes.empty());
  // A deleted place has both flags set, which tells it apart from a pointer (moved only) and from
  // overflow bytes (deleted only).
  EXPECT_EQ(rows[1].offset_entry & ~jet4::kRowOffsetMask, jet4::kRowDeleted | jet4::kRowMoved);
  EXPECT_EQ(U16(written.Page(data[0]), jet4::kDataFreeSpaceOffset),
            U16(access.Page(kAccessPage), jet4::kDataFreeSpaceOffset));

  // An index holds the live rows only.
  const std::string indexed =
      Write({{"name", "Indexed"},
             {"deleted_rows", {2}},
             {"indexes", {{{"name", "PrimaryKey"}, {"columns", {"id"}}, {"primary", true}}}},
             {"columns", {{{"name", "id"}, {"type", "Long Integer"}}}},
             {"rows", {{1}, {2}, {3}}}});
  const unsigned page =
      Pages(indexed).DataPagesOf(ReadWithLibmdb(indexed, "Indexed").definition_page)[0];
  // Row 3 stays at place 2. The deleted row keeps its place, so row numbers already used in an
  // index do not shift.
  EXPECT_EQ(ReadIndexesWithLibmdb(indexed, "Indexed")[0].entries,
            (std::vector<unsigned>{page << 8 | 0, page << 8 | 2}));
}

// An orphan is an overflow row that no place points to. It is described by its values in
// orphaned_moved_rows and stored after the bytes of the rows that really were moved.
TEST_F(TableShapesTest, OrphanedMovedRowsAreReadByLibmdbThoughNoPointerReachesThem) {
  const std::string path = Write(
      {{"name", "Orphans"},
       {"moved_rows", {1}},
       {"orphaned_moved_rows", {{1, "an older copy of row 1"}}},
       {"indexes", {{{"name", "PrimaryKey"}, {"columns", {"id"}}, {"primary", true}}}},
       {"columns", {{{"name", "id"}, {"type", "Long Integer"}}, {{"name", "t"}, {"type", "Text"}}}},
       {"rows", {{1, "row 1, moved"}, {2, "row 2"}}}});
  const LibmdbTable table = ReadWithLibmdb(path, "Orphans");
  // libmdb reads every entry with the 0x8000 flag as a row: the orphan too.
  EXPECT_EQ(Values(table),
            (std::vector<std::vector<std::string>>{
                {"1", "row 1, moved"}, {"1", "an older copy of row 1"}, {"2", "row 2"}}));
  // The orphan is not counted, so libmdb returns three rows for a recorded count of two.
  EXPECT_EQ(table.declared_rows, 2u);
  const Pages pages(path);
  const auto data = pages.DataPagesOf(table.definition_page);
  ASSERT_EQ(data.size(), 2u);
  const auto overflow = pages.Rows(data[0]);
  const auto home = pages.Rows(data[1]);
  ASSERT_EQ(overflow.size(), 2u);
  // The orphan carries the same flag as the properly moved bytes, so its entry alone does not show
  // that nothing refers to it.
  for (const StoredRow& row : overflow) {
    EXPECT_EQ(row.offset_entry & ~jet4::kRowOffsetMask, jet4::kRowDeleted);
  }
  // The one pointer reaches row 0 of the overflow page; row 1 is the orphan.
  EXPECT_EQ(U32(home[0].bytes, 0), data[0] << 8 | 0);
  // The index likewise has entries for the two places on the home page and none for the orphan.
  EXPECT_EQ(ReadIndexesWithLibmdb(path, "Orphans")[0].entries,
            (std::vector<unsigned>{data[1] << 8 | 0, data[1] << 8 | 1}));
}

// A row with a single Yes/No column is 3 bytes long, but a pointer needs 4. The place must be
// widened, or the pointer would run into the bytes of the row stored before it.
TEST_F(TableShapesTest, AMovedRowShorterThanAPointerGetsAWholePointer) {
  const std::string path = Write({{"name", "Tiny"},
                                  {"moved_rows", {1}},
                                  {"columns", {{{"name", "b"}, {"type", "Yes/No"}}}},
                                  {"rows", {{true}, {false}}}});
  const LibmdbTable table = ReadWithLibmdb(path, "Tiny");
  // The overflow page comes first, so libmdb reads the moved row first.
  EXPECT_EQ(Values(table), (std::vector<std::vector<std::string>>{{"1"}, {"0"}}));
  const Pages pages(path);
  const auto data = pages.DataPagesOf(table.definition_page);
  ASSERT_EQ(data.size(), 2u);
  // The overflow page came first: it was allocated with the first row.
  const auto overflow = pages.Rows(data[0]);
  const auto home = pages.Rows(data[1]);
  ASSERT_EQ(home.size(), 2u);
  // The expected pointer is row 0 followed by the page number, low byte first. Putting the page in
  // a single byte works only while the file has fewer than 256 pages, as this small one does.
  EXPECT_EQ(Hex(home[0].bytes), "00 " + Hex(std::string(1, static_cast<char>(data[0]))) + " 00 00");
  EXPECT_EQ(home[0].offset_entry & ~jet4::kRowOffsetMask, jet4::kRowMoved);
  ASSERT_EQ(overflow.size(), 1u);
  // The overflow page holds the row at its real length: the column count of 1 and the mask with
  // its one bit set.
  EXPECT_EQ(Hex(overflow[0].bytes), "01 00 01");
}

TEST_F(TableShapesTest, ColumnNumbersApartFromTheirPlaceInTheDefinition) {
  // id was recreated (a change of type): shown first, numbered last; the
  // old id is deleted.
  const std::string path =
      Write({{"name", "Retyped"},
             {"columns",
              {{{"name", "id"}, {"type", "Long Integer"}, {"number", 3}},
               {{"name", "old_id"}, {"type", "Text"}, {"number", 0}, {"deleted", true}},
               {{"name", "t"}, {"type", "Text"}, {"number", 1}},
               {{"name", "n"}, {"type", "Integer"}, {"number", 2}}}},
             {"rows", {{1, "1", "x", 5}, {2, nullptr, "y", nullptr}}}});
  const LibmdbTable table = ReadWithLibmdb(path, "Retyped");
  // libmdb orders the columns by their numbers.
  EXPECT_EQ(ColumnNames(table), (std::vector<std::string>{"t", "n", "id"}));
  EXPECT_EQ(Values(table),
            (std::vector<std::vector<std::string>>{{"x", "5", "1"}, {"y", "NULL", "2"}}));
  const Pages pages(path);
  const std::string definition = pages.Definition(table.definition_page);
  // Listed in description order, with their numbers and fixed offsets in number order.
  const size_t id = jet4::kTdefColumnsStart;
  // n is the fourth column described but has the third entry, because the deleted old_id is not
  // listed in the definition.
  const size_t n = jet4::kTdefColumnsStart + 2 * jet4::kTdefColumnEntrySize;
  EXPECT_EQ(U16(definition, id + jet4::kColNumber), 3u);
  // Fixed columns are laid out by number: n (number 2) takes bytes 0 and 1, so id (number 3)
  // starts at 2 although it is listed first.
  EXPECT_EQ(U16(definition, id + jet4::kColFixedOffset), 2u);
  EXPECT_EQ(U16(definition, n + jet4::kColNumber), 2u);
  EXPECT_EQ(U16(definition, n + jet4::kColFixedOffset), 0u);
  const auto rows = pages.RowsOf(table.definition_page);
  // In the row checked below, the fixed values fill bytes 2 to 7, so "1" starts at 8, "x" at 10,
  // and the variable data ends at 12. The offsets are stored in reverse, 12, 10, 8, followed by
  // the variable column count 2. The mask 0f marks all four columns as present, including the
  // deleted one.
  ASSERT_EQ(rows.size(), 2u);
  // 4 columns; n, then id; "1" and "x"; the end, two offsets, the count; the mask.
  EXPECT_EQ(Hex(rows[0].bytes), "04 00 05 00 01 00 00 00 31 00 78 00 0c 00 0a 00 08 00 02 00 0f");
}

TEST_F(TableShapesTest, ShapesThatCannotBeWrittenAreRefusedNamingTheSpot) {
  const json two_columns = {{{"name", "a"}, {"type", "Long Integer"}},
                            {{"name", "b"}, {"type", "Text"}}};
  // Each case pairs a description with a part of the expected message. In the case of the row too
  // long for its page, four uncompressed texts of 255 characters take 2040 bytes, and the row
  // about 2055. The place keeps the row's length beside the moved copy, so the page would need
  // room for it twice, over 4100 bytes. The index names ix and IX clash because they are compared
  // without regard to case.
  const std::pair<json, const char*> cases[] = {
      {{{"name", "T"}, {"moved_rows", {3}}, {"columns", two_columns}, {"rows", {{1, "x"}}}},
       "table 'T': moved row 3 is beyond its 1 rows"},
      {{{"name", "T"}, {"moved_rows", {0}}, {"columns", two_columns}},
       "table 'T': moved row 0 is not a row number"},
      {{{"name", "T"}, {"moved_rows", {1, 1}}, {"columns", two_columns}}, "is named twice"},
      {{{"name", "T"},
        {"moved_rows", {1}},
        {"moved_within_page_rows", {1}},
        {"columns", two_columns}},
       "table 'T': moved row 1 is not a row number (from 1) or is named twice"},
      {{{"name", "T"},
        {"moved_within_page_rows", {4}},
        {"columns", two_columns},
        {"rows", {{1, "x"}}}},
       "table 'T': moved row 4 is beyond its 1 rows"},
      {{{"name", "T"},
        {"moved_within_page_rows", {1}},
        {"columns",
         {{{"name", "t"}, {"type", "Text"}, {"size", 255}, {"compressed", false}},
          {{"name", "u"}, {"type", "Text"}, {"size", 255}, {"compressed", false}},
          {{"name", "v"}, {"type", "Text"}, {"size", 255}, {"compressed", false}},
          {{"name", "w"}, {"type", "Text"}, {"size", 255}, {"compressed", false}}}},
        {"rows",
         {{std::string(255, 'x'), std::string(255, 'x'), std::string(255, 'x'),
           std::string(255, 'x')}}}},
       "table 'T', row 1: the row is too long to move within its page"},
      {{{"name", "T"}, {"moved_rows", {1}}, {"deleted_rows", {1}}, {"columns", two_columns}},
       "table 'T': deleted row 1 is not a row number (from 1), is named twice or is also moved"},
      {{{"name", "T"}, {"deleted_rows", {2}}, {"columns", two_columns}, {"rows", {{1, "x"}}}},
       "table 'T': deleted row 2 is beyond its 1 rows"},
      {{{"name", "T"}, {"orphaned_moved_rows", {{1}}}, {"columns", two_columns}},
       "table 'T', orphaned moved row 1: 1 values for 2 columns"},
      {{{"name", "T"}, {"recorded_rows", -1}, {"columns", two_columns}},
       "table 'T': a recorded row count of -1"},
      {{{"name", "T"},
        {"columns",
         {{{"name", "a"}, {"type", "Long Integer"}, {"added_after_row", 2}},
          {{"name", "b"}, {"type", "Text"}}}}},
       "table 'T', column 'b': added after row 0, before a column numbered ahead of it"},
      {{{"name", "T"},
        {"columns",
         {{{"name", "a"}, {"type", "Long Integer"}},
          {{"name", "b"}, {"type", "Text"}, {"added_after_row", 1}}}},
        {"rows", {{1, "x"}}}},
       "table 'T', row 1, column 'b': the row was written before the column was added"},
      {{{"name", "T"},
        {"columns",
         {{{"name", "a"}, {"type", "Long Integer"}, {"number", 1}},
          {{"name", "b"}, {"type", "Text"}, {"number", 1}}}}},
       "table 'T', column 'b': number 1 is also column 'a'"},
      {{{"name", "T"},
        {"columns",
         {{{"name", "a"}, {"type", "Long Integer"}, {"number", 2}},
          {{"name", "b"}, {"type", "Text"}}}}},
       "column 'a': number 2 is not one of the table's 2 column numbers"},
      {{{"name", "T"}, {"columns", {{{"name", "a"}, {"type", "Text"}, {"deleted", true}}}}},
       "table 'T': a table needs at least one column that is not deleted"},
      {{{"name", "T"},
        {"indexes", {{{"name", "ix"}, {"columns", {"b"}}}}},
        {"columns", two_columns}},
       "table 'T', index 'ix': mdbgen indexes Byte, Integer and Long Integer columns only, not "
       "Text"},
      {{{"name", "T"},
        {"indexes", {{{"name", "ix"}, {"columns", {"c"}}}}},
        {"columns", two_columns}},
       "table 'T', index 'ix': no column 'c'"},
      {{{"name", "T"},
        {"indexes", {{{"name", "ix"}, {"columns", {"a"}}}, {{"name", "IX"}, {"columns", {"a"}}}}},
        {"columns", two_columns}},
       "table 'T', index 'IX': the name is used twice"},
      {{{"name", "T"},
        {"indexes",
         {{{"name", "p1"}, {"columns", {"a"}}, {"primary", true}},
          {{"name", "p2"}, {"columns", {"a"}}, {"primary", true}}}},
        {"columns", two_columns}},
       "table 'T': a table has at most one primary key"},
      {{{"name", "T"},
        {"indexes", {{{"name", "u"}, {"columns", {"a"}}, {"unique", true}}}},
        {"columns", two_columns},
        {"rows", {{1, "x"}, {2, "y"}, {1, "z"}}}},
       "table 'T': index 'u': two rows have the same key in the unique index"},
      {{{"name", "T"},
        {"indexes", {{{"name", "pk"}, {"columns", {"a"}}, {"primary", true}}}},
        {"columns", two_columns},
        {"rows", {{1, "x"}, {nullptr, "y"}}}},
       "table 'T', row 2, index 'pk': a primary key cannot be NULL"},
  };
  for (const auto& [table, message] : cases) {
    // The description is the only label a case has, so a failure prints it in full.
    SCOPED_TRACE(table.dump());
    try {
      // Parsing and writing both happen inside this call, so a case may be refused at either
      // stage. An exception not derived from std::runtime_error would escape the handler and fail
      // the test.
      Write(table);
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    // The folder must be empty after each refusal, temporary names included. This works only
    // because no earlier step of the test writes a database; the one successful Write comes after
    // the loop.
    EXPECT_TRUE(dir_.Names().empty());
  }
  // A unique index may hold NULL keys more than once, as Access allows.
  EXPECT_NO_THROW(Write({{"name", "T"},
                         {"indexes", {{{"name", "u"}, {"columns", {"a"}}, {"unique", true}}}},
                         {"columns", two_columns},
                         {"rows", {{nullptr, "x"}, {nullptr, "y"}}}}));
}

}  // namespace
}  // namespace mdbgen
