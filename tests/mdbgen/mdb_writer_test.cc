// WriteDatabase, checked through libmdb: every column kind with NULLs, empty
// values and boundary values; long values inline, in one LVAL page and in
// chains; many data pages; wide tables; deterministic output; and bad input
// that must leave no file behind.

#include "mdbgen/mdb_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include "libmdb_table.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace mdbgen {
namespace {

using ktvcat::test_support::CommandOutput;
using mdbgen_test::LibmdbCell;
using mdbgen_test::ReadWithLibmdb;
using nlohmann::json;

// A scratch folder per test.
class TempDir : public ktvcat::test_support::ScratchFolder {
 public:
  TempDir() : ScratchFolder("mdbgen-writer") {}
};

// Copies the value's in-memory bytes, so the result matches the file's low-byte-first numbers only
// on a little-endian host. The argument type sets the width and must be the column's own:
// Bytes<int16_t>(1) is the two bytes 01 00, Bytes(0.1f) is four bytes and Bytes(0.1) is eight.
template <typename T>
std::string Bytes(T value) {
  std::string out(sizeof(T), '\0');
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

// Gives the plain Jet 4 form, low byte first and without the FF FE marker: "A" becomes 41 00. A
// surrogate pair passes through as two units, four bytes.
std::string Utf16(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xff));
    out.push_back(static_cast<char>(c >> 8));
  }
  return out;
}

struct IsNull {};
struct Text {
  std::string libmdb_text;
};
// Compared with the bytes libmdb located instead of its rendering, for values whose exact storage
// matters or which libmdb cannot render.
struct Stored {
  std::string bytes;
};
using Expected = std::variant<IsNull, Text, Stored>;

// Becomes one table with a single column. Row i of that table must read back as values[i].second,
// so the order of the values matters.
struct KindCase {
  std::string table;
  ColumnSpec column;
  std::vector<std::pair<json, Expected>> values;
};

// The numeric arguments are positional, so a Decimal has to pass a size (50 here) to reach
// precision and scale. The name is fixed to "v": a table with several columns must rename them.
ColumnSpec Col(ColumnKind kind, int size = 50, int precision = 18, int scale = 0) {
  ColumnSpec c;
  c.name = "v";
  c.kind = kind;
  c.size = size;
  c.precision = precision;
  c.scale = scale;
  return c;
}

// OLE dates computed by hand: 1899-12-30 is day 0.
constexpr double kBefore1899 = -1.25;                                         // 1899-12-29 06:00
// 2020-01-01 is day 43831; 31 days of January and 28 of February lead to 43890.
constexpr double kMidnight = 43890.0;                                         // 2020-02-29 00:00
// 03:04:05 is 11045 seconds, so the fraction is 11045 / 86400. The test compares all eight bytes,
// so the writer's double must agree to the last bit.
constexpr double kWithSeconds = 43832.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0;  // 2020-01-02 03:04:05
constexpr double kLastSecond = 2958465.0 + 86399 / 86400.0;                   // 9999-12-31 23:59:59

// Currency and Decimal limits are given as strings, since a JSON double keeps about 17 significant
// digits and 922337203685477.5807 has 19. These columns read back at full scale: "-12.5" as
// -12.5000, and -0.5 in Decimal(10, 2) as -0.50. A Single is given the double 0.1 and must store
// the nearest float. The first three groups of a GUID are stored low byte first (00112233 as 33 22
// 11 00), the last eight bytes as written. Yes/No, Memo and OLE have tests of their own.
std::vector<KindCase> KindCases() {
  return {
      {"Bytes",
       Col(ColumnKind::kByte),
       {{0, Stored{std::string(1, '\0')}}, {255, Stored{"\xff"}}, {nullptr, IsNull{}}}},
      {"Integers",
       Col(ColumnKind::kInteger),
       {{-32768, Stored{Bytes<int16_t>(-32768)}},
        {32767, Stored{Bytes<int16_t>(32767)}},
        {0, Stored{Bytes<int16_t>(0)}},
        {nullptr, IsNull{}}}},
      {"Longs",
       Col(ColumnKind::kLongInteger),
       {{-2147483648LL, Stored{Bytes<int32_t>(INT32_MIN)}},
        {2147483647, Stored{Bytes<int32_t>(INT32_MAX)}},
        {nullptr, IsNull{}}}},
      {"Singles",
       Col(ColumnKind::kSingle),
       {{0.1, Stored{Bytes(0.1f)}}, {-3.4e38, Stored{Bytes(-3.4e38f)}}, {nullptr, IsNull{}}}},
      {"Doubles",
       Col(ColumnKind::kDouble),
       {{0.1, Stored{Bytes(0.1)}}, {-1e300, Stored{Bytes(-1e300)}}, {nullptr, IsNull{}}}},
      {"Currencies",
       Col(ColumnKind::kCurrency),
       {{"922337203685477.5807", Text{"922337203685477.5807"}},
        {"-922337203685477.5808", Text{"-922337203685477.5808"}},
        {0.0001, Text{"0.0001"}},
        {"-12.5", Text{"-12.5000"}},
        {nullptr, IsNull{}}}},
      {"Decimals0",
       Col(ColumnKind::kDecimal, 50, 28, 0),
       {{"9999999999999999999999999999", Text{"9999999999999999999999999999"}},
        {"-1234567890123456789012345678", Text{"-1234567890123456789012345678"}},
        {0, Text{"0"}},
        {nullptr, IsNull{}}}},
      {"Decimals2",
       Col(ColumnKind::kDecimal, 50, 10, 2),
       {{"12345678.91", Text{"12345678.91"}}, {-0.5, Text{"-0.50"}}, {nullptr, IsNull{}}}},
      {"Decimals4",
       Col(ColumnKind::kDecimal, 50, 18, 4),
       {{"-3.1416", Text{"-3.1416"}}, {"0.0001", Text{"0.0001"}}}},
      {"Decimals6",
       Col(ColumnKind::kDecimal, 50, 28, 6),
       {{"1234567890123456789012.123456", Text{"1234567890123456789012.123456"}},
        {"-0.000001", Text{"-0.000001"}}}},
      {"Dates",
       Col(ColumnKind::kDateTime),
       {{"1899-12-29T06:00:00", Stored{Bytes(kBefore1899)}},
        {"2020-02-29T00:00:00", Stored{Bytes(kMidnight)}},
        {"2020-01-02T03:04:05", Stored{Bytes(kWithSeconds)}},
        {"9999-12-31T23:59:59", Stored{Bytes(kLastSecond)}},
        {nullptr, IsNull{}}}},
      {"Guids",
       Col(ColumnKind::kGuid),
       {{"{00112233-4455-6677-8899-AABBCCDDEEFF}",
         Stored{
             std::string("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16)}},
        {nullptr, IsNull{}}}},
      {"Texts",
       Col(ColumnKind::kText, 255),
       {{"", Text{""}},
        {nullptr, IsNull{}},
        {"Hello, world", Text{"Hello, world"}},
        {"中文 and English 歌", Text{"中文 and English 歌"}},
        {"繁體中文、日本語のうた、한국어 노래", Text{"繁體中文、日本語のうた、한국어 노래"}},
        // U+0100 has a zero low byte: compression cannot hold it.
        {"Ā plain", Text{"Ā plain"}},
        // Surrogate pairs: libmdb 1.0.0 cannot render them, so check the stored UTF-16.
        {"sing 😀🎤", Stored{Utf16(u"sing 😀🎤")}},
        {std::string(255, 'x'), Text{std::string(255, 'x')}}}},
      {"PlainTexts",
       [] {
         // With compression off, the 11 letters of "plain ascii" must take 22 bytes; compressed
         // they would take 13, marker included.
         ColumnSpec c = Col(ColumnKind::kText, 20);
         c.compressed_unicode = false;
         return c;
       }(),
       {{"plain ascii", Stored{Utf16(u"plain ascii")}}, {"", Text{""}}, {nullptr, IsNull{}}}},
  };
}

// `why` is filled before each comparison, so it means something only when the result is false.
bool Check(const LibmdbCell& cell, const Expected& expected, std::string* why) {
  if (std::holds_alternative<IsNull>(expected)) {
    *why = "expected NULL";
    return cell.is_null;
  }
  // Has to come before the comparisons: the bytes of a NULL cell stay empty, so NULL could
  // otherwise pass for an empty value.
  if (cell.is_null) {
    *why = "unexpected NULL";
    return false;
  }
  if (const auto* text = std::get_if<Text>(&expected)) {
    *why = "libmdb text \"" + cell.text + "\" != \"" + text->libmdb_text + "\"";
    return cell.text == text->libmdb_text;
  }
  *why = "stored bytes differ";
  // Stored is the one alternative left here. A fourth alternative in Expected needs its own branch
  // above, or std::get throws.
  return cell.bytes == std::get<Stored>(expected).bytes;
}

// All kinds go into one file, so the tables must also be found by name beside each other.
TEST(WriteDatabaseTest, EveryKindRoundTripsThroughLibmdb) {
  TempDir dir;
  DatabaseSpec database;
  const std::vector<KindCase> cases = KindCases();
  for (const KindCase& c : cases) {
    TableSpec table{c.table, {c.column}, {}};
    // The inner braces make a row of one cell.
    for (const auto& [value, expected] : c.values) table.rows.push_back({value});
    database.tables.push_back(table);
  }
  const std::string path = dir.File("kinds.mdb");
  WriteDatabase(database, path);
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.table);
    const auto table = ReadWithLibmdb(path, c.table);
    // Must be fatal, because the loop below indexes table.rows by the expected count.
    ASSERT_EQ(table.rows.size(), c.values.size());
    // The declared count comes from the table definition, while rows.size() counts what the scan
    // fetched; a writer could get one right and the other wrong.
    EXPECT_EQ(table.declared_rows, c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i) {
      std::string why;
      EXPECT_TRUE(Check(table.rows[i][0], c.values[i].second, &why))
          << "row " << i + 1 << " value " << c.values[i].first.dump() << ": " << why;
    }
  }
}

// The table has no rows, so everything checked here comes from the table definition alone.
TEST(WriteDatabaseTest, ColumnDeclarationsReadBackThroughLibmdb) {
  TempDir dir;
  DatabaseSpec database;
  database.tables.push_back(
      {"Declared",
       {Col(ColumnKind::kBoolean), Col(ColumnKind::kText, 37), Col(ColumnKind::kDecimal, 50, 12, 3),
        Col(ColumnKind::kMemo), Col(ColumnKind::kOle), Col(ColumnKind::kCurrency)},
       {}});
  // Col names every column "v"; here they become c0 to c5, the names that the schema and name
  // checks below look for.
  for (size_t i = 0; i < database.tables[0].columns.size(); ++i) {
    database.tables[0].columns[i].name = "c" + std::to_string(i);
  }
  WriteDatabase(database, dir.File("d.mdb"));
  const auto table = ReadWithLibmdb(dir.File("d.mdb"), "Declared");
  ASSERT_EQ(table.columns.size(), 6u);
  EXPECT_EQ(table.columns[0].type, 0x01);
  EXPECT_EQ(table.columns[1].type, 0x0a);
  EXPECT_EQ(table.columns[1].size, 74);  // bytes: two per character
  EXPECT_EQ(table.columns[2].type, 0x10);
  // libmdb 1.0.0 keeps byte 11 of a column record in col_scale and byte 12 in
  // col_prec, and swaps them back when it prints; its schema is the check.
  EXPECT_NE(CommandOutput({"mdb-schema", "-T", "Declared", dir.File("d.mdb")})
                .find("[c2]\t\t\tNumeric (12, 3)"),
            std::string::npos);
  EXPECT_EQ(table.columns[3].type, 0x0c);
  EXPECT_EQ(table.columns[4].type, 0x0b);
  EXPECT_EQ(table.columns[5].type, 0x05);
  EXPECT_EQ(table.columns[5].name, "c5");
  EXPECT_TRUE(table.rows.empty());
  EXPECT_EQ(table.declared_rows, 0u);
  EXPECT_EQ(table.usage_map_type, 0);
}

// The Integer behind the Yes/No column shows whether the two columns' mask bits are kept apart:
// row 2 has false beside a value, row 3 has true beside NULL. ReadWithLibmdb reports a Yes/No cell
// as not NULL in either case, so the value is checked through its text, "1" or "0".
TEST(WriteDatabaseTest, YesNoValuesLiveInTheNullMask) {
  TempDir dir;
  DatabaseSpec database;
  ColumnSpec yes_no = Col(ColumnKind::kBoolean);
  ColumnSpec after = Col(ColumnKind::kInteger);
  after.name = "after";
  database.tables.push_back({"Flags", {yes_no, after}, {{true, 1}, {false, 2}, {true, nullptr}}});
  WriteDatabase(database, dir.File("b.mdb"));
  const auto table = ReadWithLibmdb(dir.File("b.mdb"), "Flags");
  ASSERT_EQ(table.rows.size(), 3u);
  EXPECT_EQ(table.rows[0][0].text, "1");
  EXPECT_EQ(table.rows[1][0].text, "0");
  EXPECT_EQ(table.rows[2][0].text, "1");
  EXPECT_EQ(table.rows[0][1].bytes, Bytes<int16_t>(1));
  EXPECT_EQ(table.rows[1][1].bytes, Bytes<int16_t>(2));
  EXPECT_TRUE(table.rows[2][1].is_null);
}

// The letters repeat every 26 characters, so length 28 ends in "zab". A piece lost or moved
// changes the text unless the shift is a multiple of 26.
std::string AsciiOfLength(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// OLE values enter the spec as base64 text. This is the standard alphabet with "=" padding; empty
// input gives an empty string.
std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size because size() - 2 would wrap around for inputs shorter than two
  // bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to uint8_t keep a byte of 0x80 or more from being sign-extended over its
    // neighbours. Example: 03 0A 11 gives the six-bit groups 0, 48, 40, 17, which is "AwoR".
    const uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                       (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                       static_cast<uint8_t>(bytes[i + 2]);
    for (int k = 3; k >= 0; --k) out.push_back(kAlphabet[(v >> (6 * k)) & 63]);
  }
  if (i + 1 == bytes.size()) {
    // Eight bits fill one group and a third of the next, the rest being zero: 03 gives "Aw==".
    const uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    // Sixteen bits need three groups, the last with two zero bits: 03 0A gives "Awo=".
    const uint32_t v =
        (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8);
    out += {kAlphabet[(v >> 18) & 63], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

// Since 7 is odd, the sequence 3, 10, 17, ... runs through all 256 byte values before it repeats,
// including zero and those above 0x7F.
std::string BinaryOfLength(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 7 + 3) & 0xff));
  return s;
}

// Memo sizes in stored bytes: 0 (inline), 20 (inline, compressed), 100 and
// 3 KiB (one LVAL page), 20 KiB (a chain of five pages); text longer than
// 1024 characters is stored uncompressed, two bytes per character.
TEST(WriteDatabaseTest, MemoAndOleValuesInlineInOnePageAndInChains) {
  TempDir dir;
  // In stored bytes, 98 letters plus the two-byte marker make 100; one Chinese character and 1535
  // letters are 1536 UTF-16 units, 3072 bytes; 10240 letters are 20480 bytes.
  const std::vector<std::string> memos = {"",
                                          AsciiOfLength(20),
                                          AsciiOfLength(98),
                                          std::string("长") + AsciiOfLength(1535),
                                          AsciiOfLength(10240),
                                          "中文备注 with text",
                                          "emoji 😀 memo"};
  // The neighbours 64 and 65, and 4080 and 4081, test both sides of a size step. The largest value
  // cannot fit in fewer than 25 pages of 4096 bytes.
  const std::vector<size_t> ole_sizes = {0, 1, 64, 65, 3072, 4080, 4081, 20480, 100000};
  DatabaseSpec database;
  ColumnSpec memo = Col(ColumnKind::kMemo);
  memo.name = "memo";
  ColumnSpec ole = Col(ColumnKind::kOle);
  ole.name = "ole";
  ColumnSpec id = Col(ColumnKind::kInteger);
  id.name = "id";
  TableSpec table{"Long", {id, memo, ole}, {}};
  // Nine rows, from the longer list: rows 7 and 8 have a NULL memo beside an OLE value.
  const size_t rows = std::max(memos.size(), ole_sizes.size());
  for (size_t i = 0; i < rows; ++i) {
    table.rows.push_back(
        {static_cast<int>(i), i < memos.size() ? json(memos[i]) : json(nullptr),
         i < ole_sizes.size() ? json(Base64(BinaryOfLength(ole_sizes[i]))) : json(nullptr)});
  }
  // The one row whose OLE value is NULL, since the OLE list fills all the rows before it.
  table.rows.push_back({99, nullptr, nullptr});
  database.tables.push_back(table);
  WriteDatabase(database, dir.File("long.mdb"));
  const auto read = ReadWithLibmdb(dir.File("long.mdb"), "Long");
  ASSERT_EQ(read.rows.size(), rows + 1);
  for (size_t i = 0; i < rows; ++i) {
    SCOPED_TRACE("row " + std::to_string(i));
    if (i < memos.size()) {
      ASSERT_FALSE(read.rows[i][1].is_null);
      if (memos[i].find("😀") == std::string::npos) {
        EXPECT_EQ(read.rows[i][1].text, memos[i]);
      } else {
        // The emoji is four bytes of UTF-8 and comes back as two, so 15 bytes become 13.
        EXPECT_EQ(read.rows[i][1].text.size(), memos[i].size() - 2);  // libmdb: "??" for the pair
      }
    } else {
      EXPECT_TRUE(read.rows[i][1].is_null);
    }
    if (i < ole_sizes.size()) {
      // Also holds for size 0: its base64 is an empty string, which must be stored as an empty
      // object and not as NULL.
      ASSERT_FALSE(read.rows[i][2].is_null);
      EXPECT_EQ(read.rows[i][2].bytes.size(), ole_sizes[i]);
      // Compared inside EXPECT_TRUE so that a failure does not print up to 100000 binary bytes;
      // the size check above gives the first clue.
      EXPECT_TRUE(read.rows[i][2].bytes == BinaryOfLength(ole_sizes[i]));
    } else {
      EXPECT_TRUE(read.rows[i][2].is_null);
    }
  }
  EXPECT_TRUE(read.rows[rows][1].is_null);
  EXPECT_TRUE(read.rows[rows][2].is_null);
}

// Rows of about 220 bytes, 18 to a page: 12 000 of them fill some 660 data
// pages, more than the 512 an inline usage map can list.
TEST(WriteDatabaseTest, ManyRowsOverMoreDataPagesThanAnInlineMapCovers) {
  TempDir dir;
  ColumnSpec id = Col(ColumnKind::kLongInteger);
  id.name = "id";
  ColumnSpec name = Col(ColumnKind::kText, 255);
  name.name = "name";
  ColumnSpec when = Col(ColumnKind::kDateTime);
  when.name = "when";
  ColumnSpec small = Col(ColumnKind::kInteger);
  small.name = "small";
  TableSpec table{"Many", {id, name, when, small}, {}};
  // Must stay at or below 32767, because the "small" column counts down from kRows in an Integer.
  constexpr int kRows = 12000;
  // Adds 180 characters. With the prefix and at most five digits a name has 188, within Text(255).
  std::string padding;
  for (int i = 0; i < 60; ++i) padding += " la";
  for (int i = 0; i < kRows; ++i) {
    table.rows.push_back({i,
                          i % 97 == 0 ? json(nullptr) : json("歌曲 " + std::to_string(i) + padding),
                          "2001-02-03T04:05:06", kRows - i});
  }
  DatabaseSpec database;
  database.tables.push_back(std::move(table));
  const std::string path = dir.File("many.mdb");
  WriteDatabase(database, path);
  const auto read = ReadWithLibmdb(path, "Many");
  // The data pages span more than an inline usage map covers.
  EXPECT_EQ(read.usage_map_type, 1);
  EXPECT_EQ(read.declared_rows, static_cast<unsigned>(kRows));
  ASSERT_EQ(read.rows.size(), static_cast<size_t>(kRows));
  // The rows must come back in the order they were given, across page boundaries too. The checks
  // are fatal so that one shifted row does not produce thousands of failures.
  for (int i = 0; i < kRows; ++i) {
    ASSERT_EQ(read.rows[i][0].bytes, Bytes<int32_t>(i)) << "row " << i;
    if (i % 97 == 0) {
      ASSERT_TRUE(read.rows[i][1].is_null) << "row " << i;
    } else {
      ASSERT_EQ(read.rows[i][1].text, "歌曲 " + std::to_string(i) + padding);
    }
    ASSERT_EQ(read.rows[i][3].bytes, Bytes<int16_t>(static_cast<int16_t>(kRows - i)));
  }
  // A second count, from the command-line tool, which prints the number and a newline.
  EXPECT_EQ(CommandOutput({"mdb-count", path, "Many"}), std::to_string(kRows) + "\n");
}

// 255 columns is the most WriteDatabase accepts; BadCases has the 256th refused. The 33-character
// name prefix alone comes to 8415 characters over all columns, more than two pages of 4096 bytes
// even at one byte each.
TEST(WriteDatabaseTest, WidestTableSpansSeveralDefinitionPages) {
  TempDir dir;
  TableSpec table{"Wide", {}, {}};
  std::vector<json> row;
  for (int i = 0; i < 255; ++i) {
    // Even positions are Integer and odd ones Text, so column 253 is checked by text and column
    // 254 by bytes.
    ColumnSpec c = Col(i % 2 == 0 ? ColumnKind::kInteger : ColumnKind::kText, 5);
    c.name = "a_rather_long_column_name_number_" + std::to_string(i);
    table.columns.push_back(c);
    row.push_back(i % 2 == 0 ? json(i) : json(std::to_string(i)));
  }
  table.rows = {row, row};
  DatabaseSpec database;
  database.tables.push_back(table);
  WriteDatabase(database, dir.File("wide.mdb"));
  const auto read = ReadWithLibmdb(dir.File("wide.mdb"), "Wide");
  ASSERT_EQ(read.columns.size(), 255u);
  EXPECT_EQ(read.columns[254].name, "a_rather_long_column_name_number_254");
  ASSERT_EQ(read.rows.size(), 2u);
  EXPECT_EQ(read.rows[1][253].text, "253");
  EXPECT_EQ(read.rows[1][254].bytes, Bytes<int16_t>(254));
}

TEST(WriteDatabaseTest, CatalogueListsEveryTableAndTheSortOrder) {
  TempDir dir;
  DatabaseSpec database;
  database.sort_order_lcid = 2052;
  for (const char* name : {"First", "第二", "third_table"}) {
    database.tables.push_back({name, {Col(ColumnKind::kInteger)}, {{1}}});
  }
  WriteDatabase(database, dir.File("cat.mdb"));
  EXPECT_EQ(mdbgen_test::LibmdbUserTables(dir.File("cat.mdb")),
            (std::vector<std::string>{"First", "第二", "third_table"}));
  EXPECT_EQ(mdbgen_test::ReadHeaderWithLibmdb(dir.File("cat.mdb")).sort_order, 2052);
  // The same spec is written again with only the sort order changed, which shows that the header
  // value follows the spec.
  database.sort_order_lcid = 1033;
  WriteDatabase(database, dir.File("general.mdb"));
  EXPECT_EQ(mdbgen_test::ReadHeaderWithLibmdb(dir.File("general.mdb")).sort_order, 1033);
  EXPECT_EQ(CommandOutput({"mdb-tables", "-1", dir.File("cat.mdb")}), "First\n第二\nthird_table\n");
}

// A file that cannot be opened reads as an empty string, so a caller comparing two files must also
// check that they have content.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteDatabaseTest, SameSpecGivesSameBytes) {
  TempDir dir;
  DatabaseSpec database;
  database.tables.push_back({"T", {Col(ColumnKind::kText), Col(ColumnKind::kMemo)}, {}});
  // Both columns come from Col as "v"; the second needs a name of its own.
  database.tables[0].columns[1].name = "m";
  // Memo lengths cycle through 0 to 299, which mixes values of many sizes, empty ones included.
  for (int i = 0; i < 3000; ++i) {
    database.tables[0].rows.push_back(
        {std::to_string(i), AsciiOfLength(static_cast<size_t>(i % 300))});
  }
  // Two different paths, so the output must not depend on the file name either.
  WriteDatabase(database, dir.File("a.mdb"));
  WriteDatabase(database, dir.File("b.mdb"));
  const std::string a = Contents(dir.File("a.mdb"));
  // Rules out two empty reads comparing equal, and makes sure the comparison covers more than ten
  // pages.
  EXPECT_GT(a.size(), 10u * 4096u);
  EXPECT_EQ(a.size() % 4096, 0u);
  EXPECT_TRUE(a == Contents(dir.File("b.mdb")));
}

// The message need only occur somewhere in what(), so it can be just the part that names the place
// or the limit.
struct BadCase {
  std::string label;
  TableSpec table;
  std::string message;  // expected in what()
};

std::vector<BadCase> BadCases() {
  // Puts the bad value in row 2, after a NULL, so a message that names row 2 shows that rows are
  // counted from 1 and that the NULL was accepted.
  auto one = [](ColumnSpec column, json value) {
    column.name = "col";
    return TableSpec{"Bad", {column}, {{1 == 1 ? json(nullptr) : json()}, {value}}};
  };
  // Several values lie one step past a limit: 922337203685477.5808 is refused although its
  // negative is valid, and 123.4 has three digits before the point where Decimal(4, 2) leaves room
  // for two. The cases not built by `one` keep the column name "v" from Col.
  std::vector<BadCase> cases = {
      {"byte too big", one(Col(ColumnKind::kByte), 256), "table 'Bad', row 2, column 'col'"},
      {"integer too big", one(Col(ColumnKind::kInteger), 32768), "out of range for Integer"},
      {"long too small", one(Col(ColumnKind::kLongInteger), -2147483649LL), "out of range"},
      {"text too long", one(Col(ColumnKind::kText, 3), "abcd"), "longer than Text(3)"},
      {"text is a number", one(Col(ColumnKind::kText, 3), 12), "expected a string"},
      {"currency too big", one(Col(ColumnKind::kCurrency), "922337203685477.5808"), "out of range"},
      {"currency places", one(Col(ColumnKind::kCurrency), "1.00001"), "decimal places"},
      {"decimal digits", one(Col(ColumnKind::kDecimal, 50, 4, 2), "123.4"), "Decimal(4, 2)"},
      {"bad date", one(Col(ColumnKind::kDateTime), "2021-02-30T00:00:00"), "not a date"},
      {"bad guid", one(Col(ColumnKind::kGuid), "{1234}"), "not a GUID"},
      {"bad base64", one(Col(ColumnKind::kOle), "a*b="), "invalid base64"},
      {"null yes/no", TableSpec{"Bad", {Col(ColumnKind::kBoolean)}, {{nullptr}}},
       "row 1, column 'v'"},
      {"text size 256", TableSpec{"Bad", {Col(ColumnKind::kText, 256)}, {}}, "Text size 256"},
      {"row too short", TableSpec{"Bad", {Col(ColumnKind::kText)}, {{}}}, "0 values for 1 columns"},
  };
  // No rows, so the error has to come from the number of columns alone.
  TableSpec wide{"Bad", {}, {}};
  for (int i = 0; i < 256; ++i) {
    ColumnSpec c = Col(ColumnKind::kByte);
    c.name = "c" + std::to_string(i);
    wide.columns.push_back(c);
  }
  cases.push_back({"256 columns", wide, "256 columns, more than the 255"});
  // Starts with one empty row, which the loop fills in step with the columns. Each value fits its
  // own column, but 20 values of 255 uncompressed characters are 10200 bytes, far over a 4096-byte
  // page.
  TableSpec big_row{"Bad", {}, {{}}};
  for (int i = 0; i < 20; ++i) {
    ColumnSpec c = Col(ColumnKind::kText, 255);
    c.name = "c" + std::to_string(i);
    c.compressed_unicode = false;
    big_row.columns.push_back(c);
    big_row.rows[0].push_back(std::string(255, 'x'));
  }
  cases.push_back({"row larger than a page", big_row, "row 1: the row needs"});
  return cases;
}

// The valid table comes first, so the spec fails only at its second table.
TEST(WriteDatabaseTest, BadInputNamesTheSpotAndLeavesNoFile) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.label);
    // A new folder for each case, so the count of names below cannot include leftovers of an
    // earlier one.
    TempDir dir;
    DatabaseSpec database;
    database.tables.push_back({"Good", {Col(ColumnKind::kInteger)}, {{1}, {2}}});
    database.tables.push_back(c.table);
    const std::string path = dir.File("bad.mdb");
    try {
      WriteDatabase(database, path);
      // Records the failure without leaving the loop, so the file checks below still run.
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // Only std::runtime_error gets here; an exception of an unrelated type, such as one from the
      // JSON library, escapes and fails the test.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    // Catches a leftover under any name, which the check of the final path alone would not see.
    EXPECT_EQ(dir.Names().size(), 0u) << "a temporary file was left behind";
  }
}

TEST(WriteDatabaseTest, FailureKeepsAnExistingFileUntouched) {
  TempDir dir;
  const std::string path = dir.File("keep.mdb");
  // The temporary stream is destroyed at the end of this statement, so "old" is on disk before
  // WriteDatabase runs.
  std::ofstream(path) << "old";
  DatabaseSpec database;
  // 300 does not fit in a Byte, whose largest value is 255.
  database.tables.push_back({"Bad", {Col(ColumnKind::kByte)}, {{300}}});
  EXPECT_THROW(WriteDatabase(database, path), std::runtime_error);
  EXPECT_EQ(Contents(path), "old");
}

}  // namespace
}  // namespace mdbgen
