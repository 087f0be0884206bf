// Opening Access files and reading their tables: the real sample files, and
// damaged copies of them that must fail with a message, never crash.

#include "conversion/access/access_database.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "access_samples.h"
#include "conversion/access/render.h"
#include "conversion/base/error.h"
#include "conversion/platform/stop_signals.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

using test_support::AccessSample;
using test_support::ScratchFolder;

template <typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "";
}

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }
void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v & 0xFFFF);
  PutLe16(p + 2, v >> 16);
}

// Every row of `table`, each value rendered.
std::vector<std::vector<std::string>> RenderAll(AccessTable& table, std::vector<int> wanted = {}) {
  if (wanted.empty()) {
    for (size_t i = 0; i < table.columns().size(); ++i) wanted.push_back(static_cast<int>(i));
  }
  std::vector<std::vector<std::string>> rows;
  std::vector<Value> values;
  while (table.ReadRow(wanted, &values)) {
    std::vector<std::string>& row = rows.emplace_back();
    for (const Value& value : values) AppendRenderedValue(value, &row.emplace_back());
  }
  return rows;
}

class SampleTest : public ::testing::Test {
 protected:
  static std::string Sample(const char* name) { return AccessSample(name); }
};

TEST_F(SampleTest, ListsUserTablesOnly) {
  AccessDatabase db(Sample("testV2000.mdb"));
  EXPECT_EQ(db.TableNames(), (std::vector<std::string>{"Table1", "Table2", "Table3", "Table4"}));
  EXPECT_EQ(db.format(), AccessFormat::kJet4);
  EXPECT_EQ(db.sort_order_lcid(), 1033u);
  EXPECT_EQ(db.path(), Sample("testV2000.mdb"));
  EXPECT_TRUE(AccessDatabase(Sample("emptyV2000.mdb")).TableNames().empty());
}

TEST_F(SampleTest, DescribesColumns) {
  AccessDatabase db(Sample("testV2000.mdb"));
  auto table = db.OpenTable("Table1");
  struct Expected {
    const char* name;
    ColumnType type;
    int size;
  } expected[] = {
      {"A", ColumnType::kText, 100},      {"B", ColumnType::kText, 200},
      {"C", ColumnType::kByte, 1},        {"D", ColumnType::kInteger, 2},
      {"E", ColumnType::kLongInteger, 4}, {"F", ColumnType::kDouble, 8},
      {"G", ColumnType::kDateTime, 8},    {"H", ColumnType::kCurrency, 8},
      {"I", ColumnType::kBoolean, 0},
  };
  ASSERT_EQ(table->columns().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(table->columns()[i].name, expected[i].name);
    EXPECT_EQ(table->columns()[i].type, expected[i].type) << expected[i].name;
    EXPECT_EQ(table->columns()[i].size, expected[i].size) << expected[i].name;
  }
  EXPECT_EQ(table->name(), "Table1");
  EXPECT_EQ(table->row_count(), 2);
}

TEST_F(SampleTest, DecodesStoredValues) {
  AccessDatabase db(Sample("testV2000.mdb"));
  auto table = db.OpenTable("Table1");
  std::vector<Value> v;
  const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(table->ReadRow(all, &v));
  EXPECT_EQ(v[0].bytes, "abcdefg");
  EXPECT_EQ(v[2].integer, 2);
  EXPECT_EQ(v[3].integer, 222);
  EXPECT_EQ(v[4].integer, 333333333);
  EXPECT_DOUBLE_EQ(v[5].real, 444.555);
  EXPECT_DOUBLE_EQ(v[6].real, 27293.0);  // 1974-09-21
  EXPECT_EQ(v[7].integer, 35000);        // 3.5 in units of 1/10000
  EXPECT_EQ(v[8].integer, -1);
  for (const Value& value : v) EXPECT_FALSE(value.is_null);
  ASSERT_TRUE(table->ReadRow(all, &v));
  EXPECT_EQ(v[8].integer, 0);
  EXPECT_FALSE(table->ReadRow(all, &v));
  EXPECT_FALSE(table->ReadRow(all, &v));  // Stays at the end.
}

TEST_F(SampleTest, DecodesOnlyTheWantedColumnsInTheWantedOrder) {
  AccessDatabase db(Sample("testV2000.mdb"));
  auto table = db.OpenTable("Table1");
  EXPECT_EQ(RenderAll(*table, {8, 0, 0, 7}),
            (std::vector<std::vector<std::string>>{{"-1", "abcdefg", "abcdefg", "3.50"},
                                                   {"0", "a", "a", "0"}}));
}

TEST_F(SampleTest, OpensTablesIgnoringAsciiCase) {
  AccessDatabase db(Sample("indexTestV2000.mdb"));
  EXPECT_EQ(db.OpenTable("TABLE2")->name(), "Table2");
  EXPECT_EQ(db.OpenTable("table3")->name(), "Table3");
}

TEST_F(SampleTest, UnknownTableNamesTheTableAndTheFile) {
  AccessDatabase db(Sample("testV2000.mdb"));
  EXPECT_EQ(ErrorOf([&] { db.OpenTable("Songs"); }),
            "the Access database \"" + Sample("testV2000.mdb") + "\" has no table named \"Songs\"");
  EXPECT_NE(ErrorOf([&] { db.OpenTable("MSysObjects"); }), "") << "system tables are not open";
  EXPECT_NE(ErrorOf([&] { db.OpenTable("Table1 "); }), "");
}

TEST_F(SampleTest, ColumnOutOfRangeFails) {
  AccessDatabase db(Sample("testV2000.mdb"));
  auto table = db.OpenTable("Table1");
  std::vector<Value> values;
  const std::vector<int> wanted = {9};
  EXPECT_NE(ErrorOf([&] { table->ReadRow(wanted, &values); }).find("no column 9"),
            std::string::npos);
}

TEST_F(SampleTest, InterleavedTablesKeepTheirOwnRows) {
  AccessDatabase db(Sample("indexTestV2000.mdb"));
  auto table2 = db.OpenTable("Table2");
  auto table3 = db.OpenTable("Table3");
  std::vector<Value> a, b;
  const std::vector<int> wanted = {0, 1};
  std::vector<std::string> seen;
  while (true) {
    const bool more2 = table2->ReadRow(wanted, &a);
    const bool more3 = table3->ReadRow(wanted, &b);
    if (!more2 && !more3) break;
    if (more2) seen.emplace_back(a[1].bytes);
    if (more3) seen.emplace_back(b[1].bytes);
  }
  EXPECT_EQ(seen,
            (std::vector<std::string>{"foo0", "bar10", "foo1", "bar11", "foo2", "bar12", "bar13"}));
}

// A request to stop (SIGTERM, Ctrl-C, a closed terminal) fails libmdb's page
// reads; what libmdb returns then is neither the table's end nor damage, but
// the run cancelled, at the next row and at the next table opened.
TEST_F(SampleTest, AStopRequestEndsReadsAsCancelled) {
  const std::vector<int> wanted = {0, 1};
  std::vector<Value> values;
  {
    platform::CancelOnSignals cancel;
    AccessDatabase db(Sample("indexTestV2000.mdb"));
    auto table = db.OpenTable("Table2");
    ASSERT_TRUE(table->ReadRow(wanted, &values));
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_THROW(table->ReadRow(wanted, &values), CancelledError);
    EXPECT_THROW(db.OpenTable("Table3"), CancelledError);
  }
  AccessDatabase db(Sample("indexTestV2000.mdb"));
  EXPECT_EQ(RenderAll(*db.OpenTable("Table3"), wanted).size(), 4u);
}

TEST_F(SampleTest, ReadsJet3) {
  AccessDatabase db(Sample("testV1997.mdb"));
  EXPECT_EQ(db.format(), AccessFormat::kJet3);
  auto table = db.OpenTable("Table1");
  EXPECT_EQ(RenderAll(*table), (std::vector<std::vector<std::string>>{
                                   {"a", "b", "0", "0", "0", "0", "1981-12-12", "0", "0"},
                                   {"abcdefg", "hijklmnop", "2", "222", "333333333", "444.555",
                                    "1974-09-21", "3.50", "-1"}}));
}

TEST_F(SampleTest, ReadsDecimalsWithTheirScale) {
  AccessDatabase db(Sample("fixedNumericTestV2000.mdb"));
  auto table = db.OpenTable("test");
  EXPECT_EQ(table->columns()[1].type, ColumnType::kNumeric);
  EXPECT_EQ(table->columns()[1].precision, 18);
  EXPECT_EQ(table->columns()[1].scale, 0);
  EXPECT_EQ(RenderAll(*table),
            (std::vector<std::vector<std::string>>{{"some data", "1", "0", "0", "4", "-1", "1"}}));
}

TEST_F(SampleTest, ReadsNullsAndRowsMovedToOverflowPages) {
  AccessDatabase db(Sample("overflowTestV2000.mdb"));
  const auto rows = RenderAll(*db.OpenTable("Table1"));
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[1][0], "row2col1");
  EXPECT_EQ(rows[1][1], "row2col3");
  EXPECT_EQ(rows[1][2], "");
  std::vector<Value> values;
  auto table = db.OpenTable("Table1");
  const std::vector<int> wanted = {0, 2};
  ASSERT_TRUE(table->ReadRow(wanted, &values));
  EXPECT_FALSE(values[0].is_null);
  EXPECT_TRUE(values[1].is_null);
}

TEST_F(SampleTest, SkipsDeletedRowsAndColumns) {
  AccessDatabase db(Sample("delTestV2000.mdb"));
  EXPECT_EQ(RenderAll(*db.OpenTable("Table")),
            (std::vector<std::vector<std::string>>{{"z", "y"}, {"v", "u"}}));
  AccessDatabase del_col(Sample("delColTestV2000.mdb"));
  auto table = del_col.OpenTable("Table1");
  ASSERT_EQ(table->columns().size(), 4u);
  EXPECT_EQ(RenderAll(*table), (std::vector<std::vector<std::string>>{{"0", "2", "foo", "foo2"},
                                                                      {"3", "5", "bar", "bar2"}}));
}

TEST_F(SampleTest, ReadsMemoValuesWhole) {
  AccessDatabase db(Sample("test2V2000.mdb"));
  auto table = db.OpenTable("MSP_PROJECTS");
  const auto rows = RenderAll(*table);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(table->columns()[2].type, ColumnType::kMemo);
  EXPECT_EQ(rows[0][2].rfind("Jon Iles this is a a vawesrasoih", 0), 0u);
  EXPECT_GT(rows[0][2].size(), 255u);
}

TEST_F(SampleTest, RefusesThePasswordSample) {
  EXPECT_EQ(ErrorOf([&] { AccessDatabase db(Sample("passwordV2000.mdb")); }),
            "cannot open the Access database \"" + Sample("passwordV2000.mdb") +
                "\": the database is password-protected");
}

// Damaged copies of a real file, made in a temporary folder.
class DamagedFileTest : public SampleTest {
 protected:
  void SetUp() override {
    original_ = ReadAll(Sample("testV2000.mdb"));
    ASSERT_EQ(original_.size() % 4096, 0u);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return folder_.Write(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }
  // Opens the file and reads every row of every table; returns the error.
  static std::string OpenAndReadAll(const std::string& path) {
    return ErrorOf([&] {
      AccessDatabase db(path);
      for (const std::string& name : db.TableNames()) RenderAll(*db.OpenTable(name));
    });
  }
  uint8_t* Page(std::vector<uint8_t>& bytes, size_t page) { return bytes.data() + page * 4096; }

  ScratchFolder folder_{"access"};
  std::vector<uint8_t> original_;
};

TEST_F(DamagedFileTest, TruncatedCopiesFail) {
  for (int percent : {10, 50, 90}) {
    const size_t size = original_.size() * percent / 100;
    for (size_t cut : {size, size / 4096 * 4096}) {
      const std::string path =
          Write("cut" + std::to_string(cut) + ".mdb",
                std::vector<uint8_t>(original_.begin(),
                                     original_.begin() + static_cast<std::ptrdiff_t>(cut)));
      const std::string error = OpenAndReadAll(path);
      EXPECT_NE(error.find(path), std::string::npos) << percent << "%, " << cut << " bytes";
      EXPECT_TRUE(error.find("truncated") != std::string::npos ||
                  error.find("beyond the end of the file") != std::string::npos)
          << error;
    }
  }
}

TEST_F(DamagedFileTest, DamagedCatalogueDefinitionsFail) {
  struct Case {
    const char* name;
    void (*damage)(uint8_t* catalogue_page);
    const char* expected;
  } cases[] = {
      {"too many columns", [](uint8_t* p) { PutLe16(p + 45, 300); }, "lists 300 columns"},
      {"no columns", [](uint8_t* p) { PutLe16(p + 45, 0); }, "lists 0 columns"},
      {"next definition page missing", [](uint8_t* p) { PutLe32(p + 4, 0x00FFFFFF); },
       "beyond the end of the file"},
      {"usage map page missing", [](uint8_t* p) { PutLe32(p + 55, 0x7FFFFF00); },
       "beyond the end of the file"},
      {"usage map row missing", [](uint8_t* p) { PutLe32(p + 55, (Le32(p + 55) & ~0xFFu) | 0xFE); },
       "usage map row is missing"},
      {"not a definition page", [](uint8_t* p) { p[0] = 0x01; }, "not a table definition page"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = original_;
    c.damage(Page(bytes, 2));
    const std::string path = Write("damaged.mdb", bytes);
    const std::string error = OpenAndReadAll(path);
    EXPECT_NE(error.find("table \"MSysObjects\""), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
  }
}

TEST_F(DamagedFileTest, EmptyOrForeignUsageMapFails) {
  const uint32_t pg_row = Le32(Page(original_, 2) + 55);
  const size_t page = pg_row >> 8, row = pg_row & 0xFF;
  uint8_t* p = Page(original_, page);
  const uint32_t end = row == 0 ? 4096 : Le16(p + 12 + 2 * row) & 0x1FFF;
  const uint32_t start = Le16(p + 14 + 2 * row);
  {
    std::vector<uint8_t> bytes = original_;
    PutLe16(Page(bytes, page) + 14 + 2 * row, end - 2);  // A two-byte map.
    const std::string error = OpenAndReadAll(Write("empty-map.mdb", bytes));
    EXPECT_NE(error.find("usage map is empty"), std::string::npos) << error;
  }
  {
    std::vector<uint8_t> bytes = original_;
    Page(bytes, page)[start & 0x1FFF] = 7;  // Map type 7 does not exist.
    const std::string error = OpenAndReadAll(Write("odd-map.mdb", bytes));
    EXPECT_NE(error.find("unknown type 7"), std::string::npos) << error;
  }
  {
    std::vector<uint8_t> bytes = original_;
    uint8_t* map = Page(bytes, page) + (start & 0x1FFF);
    ASSERT_EQ(map[0], 0) << "the sample's catalogue has an inline map";
    PutLe32(map + 1, 0x00FFFFF0);  // Moves the mapped pages beyond the end.
    const std::string error = OpenAndReadAll(Write("far-map.mdb", bytes));
    EXPECT_NE(error.find("usage map lists page"), std::string::npos) << error;
  }
}

TEST_F(DamagedFileTest, UntouchedCopyReads) {
  EXPECT_EQ(OpenAndReadAll(Write("copy.mdb", original_)), "");
}

}  // namespace
}  // namespace ktvcat
