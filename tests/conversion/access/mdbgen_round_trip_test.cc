// Values of every type, at their boundaries, written by mdbgen (a Jet 4
// writer) and read back through AccessDatabase, compared as rendered text.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/access/render.h"
#include "conversion/base/error.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using test_support::ScratchFolder;

// Writes databases from specs with mdbgen, opens them with AccessDatabase and checks the columns
// and rows that come back. Cases() feeds both the fixture, which writes one table per case into a
// shared file, and the test that reads those tables, so the two cannot drift apart. The other file
// tests write their own databases for sort order, format versions, unreadable columns and an
// unknown type code. Column() gives a spec named "value", which callers rename where a table needs
// other names.
mdbgen::ColumnSpec Column(mdbgen::ColumnKind kind, int size = 50, int precision = 18, int scale = 0,
                          bool compressed = true) {
  mdbgen::ColumnSpec column;
  column.name = "value";
  column.kind = kind;
  column.size = size;
  column.precision = precision;
  column.scale = scale;
  column.compressed_unicode = compressed;
  return column;
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string Base64(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make one 24-bit number, which is then cut into four 6-bit pieces from the top.
    // The casts to uint8_t keep a byte above 0x7F from spreading its sign over the higher bits.
    const unsigned n = static_cast<uint8_t>(bytes[i]) << 16 |
                       static_cast<uint8_t>(bytes[i + 1]) << 8 | static_cast<uint8_t>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[n >> s & 63];
  }
  if (i < bytes.size()) {
    // One byte left over gives two characters and "==", two give three and "=". The single byte
    // 0x4D becomes 0x4D0000, whose top pieces are 19 and 16, hence "TQ==". The 40-byte OLE value
    // ends this way, while 30,000 bytes divide evenly by three.
    unsigned n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[n >> 12 & 63];
    out += i + 1 < bytes.size() ? kAlphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Bytes(size_t size) {
  std::string bytes(size, '\0');
  // Multiples of 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern: index
  // 0 gives 0 but index 256 gives 1793 & 0xFF, which is 1, so a block that is lost, doubled or
  // swapped shows up.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The name is also the name of the case's table, so it has to be unique within Cases().
struct Case {
  const char* name;
  mdbgen::ColumnSpec column;
  // A JSON null is written as a database NULL. Currency and decimal values are strings because a
  // double cannot carry all their digits, such as the 19 of "922337203685477.5807".
  json value;
  std::string expected;
};

using K = mdbgen::ColumnKind;

// Called once for writing and again for checking, so it must return the same cases in each call.
std::vector<Case> Cases() {
  // Three characters of three bytes each, 3,000 times over: 9,000 characters in 27,000 bytes.
  const std::string chinese_memo = Repeat("\xE6\x88\x91\xE7\x9A\x84\xE6\xAD\x8C", 3000);
  const std::string long_memo = Repeat("0123456789abcdefghij", 5000);  // 100,000 characters.
  // 30,000 bytes cannot fit in one 4,096-byte page, so the big value has to be put together from
  // several, while 40 bytes are far below that limit.
  const std::string ole_small = Bytes(40), ole_big = Bytes(30000);
  // The expected texts pin down the rendering rules. Doubles keep 15 significant digits, so
  // 123456789012345678 ends in 346E17, and a Single of 0.1 shows its own rounding as
  // 0.100000001490116. Currency has no decimals when whole, two when two are enough and otherwise
  // four: 12, 12.50, 1.2340. A date at midnight loses its time, and a time on day zero,
  // 1899-12-30, loses its date.
  return {
      {"Yes", Column(K::kBoolean), true, "-1"},
      {"No", Column(K::kBoolean), false, "0"},
      {"ByteMin", Column(K::kByte), 0, "0"},
      {"ByteMax", Column(K::kByte), 255, "255"},
      {"IntegerMin", Column(K::kInteger), -32768, "-32768"},
      {"IntegerMax", Column(K::kInteger), 32767, "32767"},
      {"LongMin", Column(K::kLongInteger), -2147483648LL, "-2147483648"},
      {"LongMax", Column(K::kLongInteger), 2147483647, "2147483647"},
      {"LongNull", Column(K::kLongInteger), nullptr, ""},
      {"LargeNumber", Column(K::kBigInt), 42, "42"},
      {"LargeNumberMin", Column(K::kBigInt), std::numeric_limits<int64_t>::min(),
       "-9223372036854775808"},
      {"LargeNumberMax", Column(K::kBigInt), std::numeric_limits<int64_t>::max(),
       "9223372036854775807"},
      {"LargeNumberMinusOne", Column(K::kBigInt), -1, "-1"},
      {"SingleTenth", Column(K::kSingle), 0.1, "0.100000001490116"},
      {"SingleZero", Column(K::kSingle), 0.0, "0"},
      {"DoubleBig", Column(K::kDouble), 1e20, "1E20"},
      {"DoubleSmall", Column(K::kDouble), 1.5e-7, "1.5E-7"},
      {"DoubleEighteenDigits", Column(K::kDouble), 123456789012345678.0, "1.23456789012346E17"},
      {"DoubleSmallestFixed", Column(K::kDouble), 0.00001, "0.00001"},
      {"DoubleNegativeHalf", Column(K::kDouble), -0.5, "-0.5"},
      {"DoubleMax", Column(K::kDouble), 1.7976931348623157e308, "1.79769313486232E308"},
      {"DoubleNull", Column(K::kDouble), nullptr, ""},
      {"CurrencyWhole", Column(K::kCurrency), "12", "12"},
      {"CurrencyHalf", Column(K::kCurrency), "12.5", "12.50"},
      {"CurrencyCents", Column(K::kCurrency), "0.05", "0.05"},
      {"CurrencyFour", Column(K::kCurrency), "1.2345", "1.2345"},
      {"CurrencyThree", Column(K::kCurrency), "1.234", "1.2340"},
      {"CurrencyNegative", Column(K::kCurrency), "-3", "-3"},
      {"CurrencyMax", Column(K::kCurrency), "922337203685477.5807", "922337203685477.5807"},
      {"CurrencyMin", Column(K::kCurrency), "-922337203685477.5808", "-922337203685477.5808"},
      {"DecimalScale0", Column(K::kDecimal, 50, 18, 0), "-123456789012345678",
       "-123456789012345678"},
      {"DecimalScale0TooBig", Column(K::kDecimal, 50, 28, 0), "9999999999999999999999999999", "0"},
      {"DecimalScale2", Column(K::kDecimal, 50, 18, 2), "12.5", "12.50"},
      {"DecimalScale4", Column(K::kDecimal, 50, 10, 4), "-0.0001", "-0.0001"},
      {"DecimalScale6", Column(K::kDecimal, 50, 18, 6), "1.5", "1.5"},
      {"DecimalScale10", Column(K::kDecimal, 50, 28, 10), "123456789012345678.0123456789",
       "1.23456789012346E17"},
      {"DecimalZero", Column(K::kDecimal, 50, 18, 3), "0", "0"},
      {"DateMidnight", Column(K::kDateTime), "1974-09-21", "1974-09-21"},
      {"DateTime", Column(K::kDateTime), "1974-09-21T13:40:45", "1974-09-21T13:40:45"},
      {"TimeOnly", Column(K::kDateTime), "1899-12-30T06:00:00", "T06:00:00"},
      {"BeforeEpoch", Column(K::kDateTime), "1899-12-29T06:00:00", "1899-12-29T06:00:00"},
      {"LongBeforeEpoch", Column(K::kDateTime), "1800-02-03T04:05:06", "1800-02-03T04:05:06"},
      {"EarliestDate", Column(K::kDateTime), "0100-01-01", "0100-01-01"},
      {"LatestDate", Column(K::kDateTime), "9999-12-31T23:59:59", "9999-12-31T23:59:59"},
      {"TextAscii", Column(K::kText), "Moon River", "Moon River"},
      {"TextEmpty", Column(K::kText), "", ""},
      {"TextNull", Column(K::kText), nullptr, ""},
      {"TextChinese", Column(K::kText), "\xE6\x9C\x88\xE4\xBA\xAE\xE4\xBB\xA3\xE8\xA1\xA8",
       "\xE6\x9C\x88\xE4\xBA\xAE\xE4\xBB\xA3\xE8\xA1\xA8"},
      {"TextMixedCompressed", Column(K::kText), "abc \xE6\x88\x91 def \xC3\xA4",
       "abc \xE6\x88\x91 def \xC3\xA4"},
      {"TextUncompressed", Column(K::kText, 50, 18, 0, false), "plain", "plain"},
      {"TextNonBmp", Column(K::kText), "mic \xF0\x9F\x8E\xA4!", "mic \xF0\x9F\x8E\xA4!"},
      {"TextFull", Column(K::kText, 255), Repeat("x", 255), Repeat("x", 255)},
      {"MemoShort", Column(K::kMemo), "short memo", "short memo"},
      {"MemoEmpty", Column(K::kMemo), "", ""},
      {"MemoLong", Column(K::kMemo), long_memo, long_memo},
      {"MemoChinese", Column(K::kMemo), chinese_memo, chinese_memo},
      {"OleSmall", Column(K::kOle), Base64(ole_small), "\xEF\x82\xBF" + Base64(ole_small)},
      {"OleBig", Column(K::kOle), Base64(ole_big), "\xEF\x82\xBF" + Base64(ole_big)},
      {"Guid", Column(K::kGuid), "{00112233-4455-6677-8899-aabbccddeeff}",
       "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
  };
}

// One file with one table per case: an id column and the value column.
class RoundTripTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the class. The tests only read the shared file, so their
  // order does not matter.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<ScratchFolder>("roundtrip");
    mdbgen::DatabaseSpec spec;
    for (const Case& c : Cases()) {
      mdbgen::TableSpec table;
      table.name = c.name;
      mdbgen::ColumnSpec id = Column(K::kLongInteger);
      id.name = "id";
      table.columns = {id, c.column};
      const bool yes_no = c.column.kind == K::kBoolean;
      // Both branches are wrapped in json because a bool and nullptr have no common type.
      table.rows = {{1, c.value}, {2, yes_no ? json(false) : json(nullptr)}};
      spec.tables.push_back(std::move(table));
    }
    path_ = folder_->File("types.mdb");
    mdbgen::WriteDatabase(spec, path_);
  }
  // Releases the folder when the suite ends rather than leaving it to the destruction of statics
  // at program exit.
  static void TearDownTestSuite() { folder_.reset(); }

  static inline std::unique_ptr<ScratchFolder> folder_;
  static inline std::string path_;
};

TEST_F(RoundTripTest, EveryTypeAndBoundaryReadsBack) {
  AccessDatabase db(path_);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto table = db.OpenTable(c.name);
    ASSERT_EQ(table->columns().size(), 2u);
    EXPECT_EQ(table->columns()[1].name, "value");
    std::vector<Value> values;
    // Asks for the columns in reverse of storage order. Values come back in the order asked for,
    // so values[0] is the case's value and values[1] the id.
    const std::vector<int> wanted = {1, 0};
    ASSERT_TRUE(table->ReadRow(wanted, &values));
    std::string text;
    AppendRenderedValue(values[0], &text);
    EXPECT_EQ(text, c.expected);
    // TextEmpty and TextNull both render as empty text, so only this flag tells them apart.
    EXPECT_EQ(values[0].is_null, c.value.is_null());
    EXPECT_EQ(values[1].integer, 1);
    // The second row holds NULL (No for Yes/No, which cannot be NULL).
    ASSERT_TRUE(table->ReadRow(wanted, &values));
    text.clear();
    AppendRenderedValue(values[0], &text);
    EXPECT_EQ(text, c.column.kind == K::kBoolean ? "0" : "");
    EXPECT_EQ(values[1].integer, 2);
    // A third read must report the end, which also rules out surplus rows.
    EXPECT_FALSE(table->ReadRow(wanted, &values));
  }
}

TEST_F(RoundTripTest, LargeNumbersAreIntegers) {
  AccessDatabase db(path_);
  auto table = db.OpenTable("LargeNumberMax");
  EXPECT_EQ(table->columns()[1].type, ColumnType::kBigInt);
  EXPECT_EQ(ColumnTypeName(table->columns()[1].type), "Large Number");
  std::vector<Value> values;
  // Only column 1 is asked for, so its value lands at index 0.
  ASSERT_TRUE(table->ReadRow(std::vector<int>{1}, &values));
  // A double cannot hold this number exactly and would round it up to 2^63, so the check fails if
  // the value passes through floating point on its way.
  EXPECT_EQ(values[0].integer, std::numeric_limits<int64_t>::max());
}

TEST_F(RoundTripTest, DecimalColumnsKeepPrecisionAndScale) {
  AccessDatabase db(path_);
  // This case renders as 1.23456789012346E17, which hides the scale, so precision and scale are
  // checked on the column itself.
  auto table = db.OpenTable("DecimalScale10");
  EXPECT_EQ(table->columns()[1].type, ColumnType::kNumeric);
  EXPECT_EQ(table->columns()[1].precision, 28);
  EXPECT_EQ(table->columns()[1].scale, 10);
}

TEST(RoundTripFileTest, SortOrderAndManyRowsReadBack) {
  ScratchFolder dir("roundtrip");
  mdbgen::DatabaseSpec spec;
  spec.sort_order_lcid = 2052;
  mdbgen::TableSpec table;
  table.name = "OK_Song";
  mdbgen::ColumnSpec id = Column(K::kLongInteger);
  id.name = "S_ID";
  mdbgen::ColumnSpec name = Column(K::kText, 100);
  name.name = "S_NAME";
  mdbgen::ColumnSpec lyric = Column(K::kMemo);
  lyric.name = "S_LYRIC";
  table.columns = {id, name, lyric};
  constexpr int kRows = 5000;
  for (int i = 0; i < kRows; ++i) {
    // The lyric has from 0 to 699 repeats of three bytes, so it grows from empty to 2,097 bytes
    // and starts over at rows 700, 1400 and so on. Row sizes thus vary widely across the many
    // pages that 5,000 rows take.
    table.rows.push_back({i, "\xE6\xAD\x8C " + std::to_string(i), Repeat("la ", i % 700)});
  }
  spec.tables.push_back(table);
  const std::string path = dir.File("many.mdb");
  mdbgen::WriteDatabase(spec, path);

  AccessDatabase db(path);
  EXPECT_EQ(db.sort_order_lcid(), 2052u);
  // The table was written as "OK_Song", so this lookup has to ignore case.
  auto reader = db.OpenTable("ok_song");
  EXPECT_EQ(reader->row_count(), kRows);
  std::vector<Value> values;
  // Reversed again: values[0] is the lyric, values[1] the name and values[2] the id.
  const std::vector<int> wanted = {2, 1, 0};
  int rows = 0;
  while (reader->ReadRow(wanted, &values)) {
    const int i = static_cast<int>(values[2].integer);
    // Ids were written counting from 0, so the id must equal the number of rows read so far. A
    // skipped, doubled or reordered row stops the test at once.
    ASSERT_EQ(i, rows) << "rows come back in the order written";
    ASSERT_EQ(values[1].bytes, "\xE6\xAD\x8C " + std::to_string(i));
    ASSERT_EQ(values[0].bytes, Repeat("la ", i % 700));
    ++rows;
  }
  EXPECT_EQ(rows, kRows);
}

// ACE files keep the Jet 4 page layout under their own version number; every
// version libmdb reads opens and reads, with or without bytes set above the
// version byte (Access 2010 writes 0x0103).
TEST(RoundTripFileTest, EveryAceVersionReadsBack) {
  const struct {
    // The expected formats follow the low byte alone: 0x0103 ends in 0x03 and is kAce14 like plain
    // 3, and 0xFFFFFF06 ends in 0x06 and is kAce17.
    uint32_t version;
    AccessFormat format;
  } cases[] = {
      {1, AccessFormat::kJet4},       {2, AccessFormat::kAce12},          {3, AccessFormat::kAce14},
      {0x0103, AccessFormat::kAce14}, {4, AccessFormat::kAce15},          {5, AccessFormat::kAce16},
      {6, AccessFormat::kAce17},      {0xFFFFFF06, AccessFormat::kAce17},
  };
  const ScratchFolder dir("roundtrip");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    mdbgen::DatabaseSpec spec;
    spec.format_version = c.version;
    mdbgen::ColumnSpec id = Column(K::kLongInteger);
    id.name = "id";
    mdbgen::ColumnSpec big = Column(K::kBigInt);
    big.name = "big";
    mdbgen::ColumnSpec name = Column(K::kText);
    name.name = "name";
    spec.tables.push_back({"T", {id, big, name}, {{1, 42, "Moon"}, {2, nullptr, "River"}}});
    // The version in decimal gives each case its own file, such as v259.accdb for 0x0103.
    const std::string path = dir.File("v" + std::to_string(c.version) + ".accdb");
    mdbgen::WriteDatabase(spec, path);

    AccessDatabase db(path);
    EXPECT_EQ(db.format(), c.format);
    auto table = db.OpenTable("T");
    std::vector<std::string> rendered;
    std::vector<Value> values;
    while (table->ReadRow(std::vector<int>{0, 1, 2}, &values)) {
      std::string row;
      for (const Value& value : values) {
        AppendRenderedValue(value, &row);
        // A bar after each value keeps a NULL visible: the second row becomes "2||River|".
        row += '|';
      }
      rendered.push_back(row);
    }
    EXPECT_EQ(rendered, (std::vector<std::string>{"1|42|Moon|", "2||River|"}));
  }
}

// Columns whose values cannot be read fail when they are read, naming the
// table, row and column; the other columns of the same table read.
TEST(RoundTripFileTest, UnreadableColumnsFailNamingTableAndColumn) {
  const ScratchFolder dir("roundtrip");
  mdbgen::DatabaseSpec spec;
  spec.format_version = 3;
  mdbgen::ColumnSpec id = Column(K::kLongInteger);
  id.name = "id";
  mdbgen::ColumnSpec files = Column(K::kComplex);
  files.name = "files";
  mdbgen::ColumnSpec total = Column(K::kLongInteger);
  total.name = "total";
  // Being calculated is a flag beside the type, so the column still has to read back as a Long
  // Integer.
  total.calculated = true;
  mdbgen::ColumnSpec label = Column(K::kText);
  label.name = "label";
  label.calculated = true;
  spec.tables.push_back(
      {"Orders", {id, files, total, label}, {{1, 7, 12, "x"}, {2, 8, nullptr, nullptr}}});
  const std::string path = dir.File("ace.accdb");
  mdbgen::WriteDatabase(spec, path);

  AccessDatabase db(path);
  // This reader is left at the first row while the loop below uses its own, and it reads the id
  // column at the end.
  auto table = db.OpenTable("Orders");
  const std::vector<ColumnInfo>& columns = table->columns();
  EXPECT_EQ(columns[1].type, ColumnType::kComplex);
  EXPECT_FALSE(columns[0].calculated);
  EXPECT_TRUE(columns[2].calculated);
  EXPECT_EQ(columns[2].type, ColumnType::kLongInteger);
  EXPECT_TRUE(columns[3].calculated);

  const struct {
    int column;
    const char* expected;
  } cases[] = {
      {1, "row 1 in storage order, column \"files\": it is an attachment or multi-value field"},
      {2, "row 1 in storage order, column \"total\": it is a calculated field"},
      {3, "row 1 in storage order, column \"label\": it is a calculated field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // A new reader starts at the first row, which the expected messages name.
    auto reader = db.OpenTable("Orders");
    std::vector<Value> values;
    std::string message;
    try {
      // The readable id is asked for as well, so one unreadable column among those wanted is
      // enough to fail the row.
      reader->ReadRow(std::vector<int>{0, c.column}, &values);
    } catch (const ConversionError& e) {
      // If nothing is thrown the message stays empty and both searches below fail, so a missing
      // exception does not go unnoticed.
      message = e.what();
    }
    EXPECT_NE(message.find("cannot read table \"Orders\" of the Access database \"" + path + "\""),
              std::string::npos)
        << message;
    EXPECT_NE(message.find(c.expected), std::string::npos) << message;
  }
  std::vector<Value> values;
  // Incremented inside the check, so it counts the rows and is also the id expected next: 1, then
  // 2.
  int rows = 0;
  while (table->ReadRow(std::vector<int>{0}, &values)) EXPECT_EQ(values[0].integer, ++rows);
  EXPECT_EQ(rows, 2);
}

// A type this reader does not know (here Date/Time Extended, 0x14, put in
// place of a Large Number column's type) fails naming its code.
TEST(RoundTripFileTest, UnknownColumnTypesFailNamingTheirCode) {
  const ScratchFolder dir("roundtrip");
  mdbgen::DatabaseSpec spec;
  spec.format_version = 6;
  mdbgen::ColumnSpec id = Column(K::kLongInteger);
  id.name = "id";
  mdbgen::ColumnSpec when = Column(K::kBigInt);
  when.name = "when";
  spec.tables.push_back({"Events", {id, when}, {{1, 5}}});
  const std::string path = dir.File("extended.accdb");
  mdbgen::WriteDatabase(spec, path);
  {
    // The second column entry of the table's definition (page 1 holds no
    // definition; the first definition page after it is the table's).
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<char> page(4096);
    bool patched = false;
    // Starts at page 3, byte 12,288, and moves on by whole pages. At the end of the file the read
    // fails and ends the loop with patched still false, which the assertion below reports.
    for (std::streamoff at = 4096 * 3; !patched && file.seekg(at) && file.read(page.data(), 4096);
         at += 4096) {
      // Column entries start at byte 63, take 25 bytes each and open with the type code, so the
      // second column's code is at byte 88.
      const size_t type_at = 63 + 25;
      // Both bytes must fit: 0x02 marks a definition page and 0x13 is the Large Number code. This
      // passes over other pages and the definitions of tables without such a second column.
      if (page[0] != 0x02 || page[type_at] != 0x13) continue;
      // The read has moved the position to the next page, and a file stream needs a seek between
      // reading and writing anyway.
      file.seekp(at + static_cast<std::streamoff>(type_at));
      file.put(0x14);
      patched = true;
    }
    ASSERT_TRUE(patched);
  }
  // The stream above closed with its block, so the changed byte is in the file before it is opened
  // here.
  AccessDatabase db(path);
  auto table = db.OpenTable("Events");
  // An unknown type does not stop the table from opening; only reading the column fails.
  EXPECT_EQ(table->columns()[1].type, ColumnType::kUnsupported);
  std::vector<Value> values;
  std::string message;
  try {
    table->ReadRow(std::vector<int>{1}, &values);
  } catch (const ConversionError& e) {
    message = e.what();
  }
  EXPECT_NE(
      message.find("column \"when\": its type (code 0x14, Date/Time Extended) cannot be read"),
      std::string::npos)
      << message;
}

}  // namespace
}  // namespace ktvcat
