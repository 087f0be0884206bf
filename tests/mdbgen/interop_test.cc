// mdbgen's files read by mdb-reader, an independent JavaScript reader (npm,
// pinned in tests/interop), must give the same values as libmdb: every
// column kind with NULLs, empty and boundary values, long values in all three
// placements, more data pages than an inline usage map covers, 255 columns,
// the shapes of files written through the database engine and the synthetic
// catalogue.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/base/ole_date.h"
#include "libmdb_table.h"
#include "mdb_reader.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace mdbgen {
namespace {

using mdbgen_test::LibmdbCell;
using mdbgen_test::LibmdbTable;
using nlohmann::json;

using ktvcat::test_support::DumpWithMdbReader;

// Writes databases with mdbgen and compares what two readers make of them, cell by cell. A test
// builds a DatabaseSpec, writes it and hands the path to ExpectSameValues, which matches tables by
// name, then columns and rows by position, and asks Disagreement about each pair of cells. The
// small converters in between bring libmdb's raw bytes and text into the form mdb-reader prints.
// Some tests also check the mdb-reader dump against literal values, since two readers could agree
// on a wrong one.
template <typename T>
T Decode(const std::string& bytes) {
  // A wrong size is reported but does not stop the function. The value starts at zero and the copy
  // takes the shorter length, so a short cell leaves zero bytes and a long one cannot overrun the
  // value.
  T value{};
  EXPECT_EQ(bytes.size(), sizeof(T));
  std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof(T)));
  return value;
}

// mdb-reader turns an OLE date into milliseconds since 1899-12-30 along a
// straight line (also before 1899-12-30) and prints it as UTC.
std::string LinearDate(double ole_date) {
  const auto ms = static_cast<int64_t>(std::llround(ole_date * 86400000.0));
  // Division in C++ rounds toward zero, so times before the epoch are rounded down by hand. For
  // -1.25 days, -108000000 ms gives day -2, and the remaining 64800000 ms are 18:00.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  const int64_t in_day = ms - days * 86400000;
  // Only whole days are passed on. In an OLE date before the epoch the fraction still counts
  // forward from midnight, so passing -1.25 itself would give another time than the straight line
  // does.
  const ktvcat::CivilDateTime civil = ktvcat::CivilFromOleDate(static_cast<double>(days));
  char text[40];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%03d", civil.year, civil.month,
                civil.day, static_cast<int>(in_day / 3600000),
                static_cast<int>(in_day / 60000 % 60), static_cast<int>(in_day / 1000 % 60),
                static_cast<int>(in_day % 1000));
  return text;
}

// Collects bits and emits a character for each six, with at most four left over between bytes. The
// single byte 0x41 gives Q, leaves the bits 01, and ends as QQ==.
std::string Base64(const std::string& bytes) {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(buffer >> bits) & 63]);
    }
  }
  // Leftover bits are filled with zeros on the right, and the text is then padded to a multiple of
  // four characters. Empty input stays empty.
  if (bits > 0) out.push_back(kAlphabet[(buffer << (6 - bits)) & 63]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

// libmdb 1.0.0 renders each UTF-16 surrogate pair as "??".
std::string AsLibmdbRendersIt(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // A lead byte of the form 11110xxx starts a four-byte UTF-8 sequence, which is a character
    // that takes a surrogate pair in UTF-16. The three bytes after it are skipped here and the
    // loop steps past the lead byte.
    if ((static_cast<unsigned char>(utf8[i]) & 0xf8) == 0xf0) {
      out += "??";
      i += 3;
    } else {
      out.push_back(utf8[i]);
    }
  }
  return out;
}

// The cast to unsigned char is required because std::tolower is undefined for negative values
// other than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Compares one value as mdb-reader and libmdb read it; returns "" or why not.
std::string Disagreement(int type, const LibmdbCell& cell, const json& reader) {
  // Handled before the NULL test, so a Yes/No is compared by its text and the NULL flag of the
  // cell plays no part.
  if (type == 0x01) {  // Yes/No
    return reader == json(cell.text == "1") ? "" : "Yes/No";
  }
  // If either side is NULL the answer is settled here, so the cases below can rely on two present
  // values.
  if (cell.is_null || reader.is_null()) return cell.is_null == reader.is_null() ? "" : "NULL";
  switch (type) {
    case 0x02:
      return reader == json(Decode<uint8_t>(cell.bytes)) ? "" : "Byte";
    case 0x03:
      return reader == json(Decode<int16_t>(cell.bytes)) ? "" : "Integer";
    case 0x04:
      return reader == json(Decode<int32_t>(cell.bytes)) ? "" : "Long Integer";
    case 0x06:
      // The stored float is widened, not the other number narrowed: a Single of 0.1 is about
      // 0.10000000149 as a double, and the reader has to show exactly that.
      return reader.get<double>() == static_cast<double>(Decode<float>(cell.bytes)) ? "" : "Single";
    case 0x07:
      return reader.get<double>() == Decode<double>(cell.bytes) ? "" : "Double";
    case 0x05:
    case 0x10:
      // Compared as text, because a Decimal of 28 digits would lose digits as a double.
      return reader == json(cell.text) ? "" : "Currency/Decimal";
    case 0x08:
      return reader == json{{"date", LinearDate(Decode<double>(cell.bytes))}} ? "" : "Date/Time";
    case 0x0a:
    case 0x0c:
      if (!reader.is_string()) return "text type";
      return reader.get<std::string>() == cell.text ||
                     AsLibmdbRendersIt(reader.get<std::string>()) == cell.text
                 ? ""
                 : "text";
    case 0x0b:
      return reader == json{{"base64", Base64(cell.bytes)}} ? "" : "OLE";
    case 0x0f: {  // the hex digits only: the two readers group them differently
      auto digits = [](const std::string& s) {
        std::string out;
        for (char c : s) {
          if (std::isxdigit(static_cast<unsigned char>(c))) out.push_back(c);
        }
        return Lower(out);
      };
      // Requiring 32 digits keeps two empty or mangled strings from agreeing with each other.
      return reader.is_string() && digits(reader.get<std::string>()) == digits(cell.text) &&
                     digits(cell.text).size() == 32
                 ? ""
                 : "GUID";
    }
    default:
      // A type without a rule is a disagreement, so a new column kind cannot slip through
      // uncompared.
      return "unknown type " + std::to_string(type);
  }
}

// The ASSERT checks return from this helper alone, and the calling test carries on after it.
void ExpectSameValues(const std::string& path) {
  const json dump = DumpWithMdbReader(path);
  const std::vector<std::string> tables = mdbgen_test::LibmdbUserTables(path);
  // Equal counts, together with the lookup of each libmdb name below, rule out a table that
  // mdb-reader alone reports.
  ASSERT_EQ(dump["tables"].size(), tables.size());
  for (const std::string& name : tables) {
    SCOPED_TRACE("table " + name);
    const LibmdbTable table = mdbgen_test::ReadWithLibmdb(path, name);
    // Checked first because the dump is const, and operator[] with a missing key is undefined on a
    // const nlohmann::json.
    ASSERT_TRUE(dump["tables"].contains(name));
    const json& read = dump["tables"][name];
    ASSERT_EQ(read["columns"].size(), table.columns.size());
    for (size_t c = 0; c < table.columns.size(); ++c) {
      EXPECT_EQ(read["columns"][c]["name"], table.columns[c].name);
    }
    ASSERT_EQ(read["rows"].size(), table.rows.size());
    int failures = 0;
    // The limit keeps a systematic fault from flooding the log. It is tested between rows, so a
    // row is finished once begun and a wide table can report more than ten.
    for (size_t r = 0; r < table.rows.size() && failures < 10; ++r) {
      for (size_t c = 0; c < table.columns.size(); ++c) {
        const std::string why =
            Disagreement(table.columns[c].type, table.rows[r][c], read["rows"][r][c]);
        if (!why.empty()) {
          ADD_FAILURE() << "row " << r + 1 << ", column " << table.columns[c].name << " (" << why
                        << "): mdb-reader " << read["rows"][r][c].dump() << ", libmdb \""
                        << table.rows[r][c].text << "\"";
          ++failures;
        }
      }
    }
  }
}

class MdbReaderTest : public ::testing::Test {
 protected:
  // Skipping in SetUp also keeps the body of the test from running, so tests with this fixture
  // need no check of their own.
  void SetUp() override {
    const std::string reason = ktvcat::test_support::MdbReaderUnavailableReason();
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
  const ktvcat::test_support::ScratchFolder dir_{"mdbgen-interop"};
};

// The arguments are stored for whatever kind is given. The Decimal columns pass a size of 0 just
// to reach precision and scale.
ColumnSpec Col(const std::string& name, ColumnKind kind, int size = 50, int precision = 18,
               int scale = 0) {
  ColumnSpec c;
  c.name = name;
  c.kind = kind;
  c.size = size;
  c.precision = precision;
  c.scale = scale;
  return c;
}

TEST_F(MdbReaderTest, EveryKindAndBoundaryValueAgrees) {
  DatabaseSpec database;
  database.sort_order_lcid = 2052;
  TableSpec t{
      "Kinds",
      {Col("yes_no", ColumnKind::kBoolean), Col("byte", ColumnKind::kByte),
       Col("int", ColumnKind::kInteger), Col("long", ColumnKind::kLongInteger),
       Col("single", ColumnKind::kSingle), Col("double", ColumnKind::kDouble),
       Col("money", ColumnKind::kCurrency), Col("dec0", ColumnKind::kDecimal, 0, 28, 0),
       Col("dec2", ColumnKind::kDecimal, 0, 10, 2), Col("dec4", ColumnKind::kDecimal, 0, 18, 4),
       Col("dec6", ColumnKind::kDecimal, 0, 28, 6), Col("when", ColumnKind::kDateTime),
       Col("text", ColumnKind::kText, 255), Col("plain", ColumnKind::kText, 30),
       Col("guid", ColumnKind::kGuid)},
      {}};
  // Index 13 is "plain", which gives the table one Text column with compression off beside "text"
  // with the default.
  t.columns[13].compressed_unicode = false;
  // Cells follow the column order. Exact values are strings so that no digit passes through a
  // double: the first two money values are the ends of a signed 64-bit integer divided by 10000,
  // and dec0 is filled with 28 digits.
  t.rows = {
      {true, 0, -32768, -2147483648LL, 0.1, -1e300, "-922337203685477.5808",
       "9999999999999999999999999999", "-12345678.91", "-3.1416", "-0.000001",
       "1899-12-29T06:00:00", "", "", "{00112233-4455-6677-8899-AABBCCDDEEFF}"},
      {false, 255, 32767, 2147483647, -3.4e38, 1.5, "922337203685477.5807",
       "-1234567890123456789012345678", "0.5", "0.0001", "1234567890123456789012.123456",
       "9999-12-31T23:59:59", "sing 😀🎤 along", "plain text", nullptr},
      {true, nullptr, nullptr, nullptr, nullptr, nullptr, 0.0001, 0, 0, 0, 0, "2020-02-29T00:00:00",
       "Ā mixed 中文 and 日本語", nullptr, nullptr},
      {false, 7, 1, 2, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "2020-01-02T03:04:05",
       nullptr, "混合 text", "{FFFFFFFF-0000-0000-0000-000000000001}"},
  };
  database.tables.push_back(t);
  const std::string path = dir_.File("kinds.mdb");
  WriteDatabase(database, path);
  ExpectSameValues(path);
  // And mdb-reader against the written values themselves, where libmdb
  // cannot render them.
  const json dump = DumpWithMdbReader(path);
  const json& rows = dump["tables"]["Kinds"]["rows"];
  // Checked against the literal as well, because comparing the readers alone would miss a digit
  // lost in writing.
  EXPECT_EQ(rows[0][6], "-922337203685477.5808");
  EXPECT_EQ(rows[1][12], "sing 😀🎤 along");
  EXPECT_EQ(rows[0][11], json({{"date", "1899-12-28T18:00:00.000"}}));  // OLE -1.25
  // The braces and capitals of the input are gone in what mdb-reader prints.
  EXPECT_EQ(rows[0][14], "00112233-4455-6677-8899-aabbccddeeff");
  EXPECT_EQ(rows[0][12], "");
  EXPECT_EQ(rows[1][14], nullptr);
}

TEST_F(MdbReaderTest, LongValuesInEveryPlacementAgree) {
  DatabaseSpec database;
  TableSpec t{"Long", {Col("memo", ColumnKind::kMemo), Col("ole", ColumnKind::kOle)}, {}};
  // The sizes include neighbours such as 64 and 65, or 4080 and 4081, so that a limit off by one
  // would show, and go up to 50000 bytes.
  for (size_t size : {0, 1, 20, 64, 65, 100, 1500, 3072, 4080, 4081, 20480, 50000}) {
    std::string text;
    std::string binary;
    for (size_t i = 0; i < size; ++i) {
      text.push_back(static_cast<char>('A' + i % 26));
      // 31 is odd, so i * 31 % 256 passes through all 256 byte values, zero included, in each run
      // of 256 bytes.
      binary.push_back(static_cast<char>(i * 31 % 256));
    }
    // The OLE value is handed to the writer as Base64 text, while the memo is given as it is.
    t.rows.push_back({text, Base64(binary)});
  }
  t.rows.push_back({"备注 😀 memo", nullptr});
  // A NULL memo next to an empty OLE value: both readers must tell the two apart in the same way.
  t.rows.push_back({nullptr, ""});
  database.tables.push_back(t);
  const std::string path = dir_.File("long.mdb");
  WriteDatabase(database, path);
  ExpectSameValues(path);
  const json dump = DumpWithMdbReader(path);
  // The loop above adds twelve rows, so index 12 is the first one after them and index 10 is the
  // size 20480.
  EXPECT_EQ(dump["tables"]["Long"]["rows"][12][0], "备注 😀 memo");
  EXPECT_EQ(dump["tables"]["Long"]["rows"][10][0].get<std::string>().size(), 20480u);
}

// 12 000 rows of some 200 bytes fill more data pages than an inline usage
// map can list, so both readers follow a map kept in bitmap pages.
TEST_F(MdbReaderTest, ManyRowsOverMoreDataPagesThanAnInlineMapCoversAgree) {
  DatabaseSpec database;
  TableSpec t{
      "Many", {Col("id", ColumnKind::kLongInteger), Col("name", ColumnKind::kText, 255)}, {}};
  std::string padding;
  for (int i = 0; i < 60; ++i) padding += " la";
  // The padding alone is 180 characters. Each 101st name is NULL, starting with row 0, which mixes
  // short rows among the long ones.
  for (int i = 0; i < 12000; ++i) {
    t.rows.push_back(
        {i, i % 101 == 0 ? json(nullptr) : json("第" + std::to_string(i) + "首歌" + padding)});
  }
  database.tables.push_back(t);
  const std::string path = dir_.File("many.mdb");
  WriteDatabase(database, path);
  // Proves that the table did outgrow the inline map. With fewer or shorter rows the comparison
  // would still pass but say nothing about bitmap pages.
  EXPECT_EQ(mdbgen_test::ReadWithLibmdb(path, "Many").usage_map_type, 1);
  ExpectSameValues(path);
}

TEST_F(MdbReaderTest, WidestTableAgrees) {
  DatabaseSpec database;
  TableSpec t{"Wide", {}, {{}, {}}};
  // Each third column is Text, 85 of the 255. The largest number written into one is 252, which
  // fits the size of 4.
  for (int i = 0; i < 255; ++i) {
    t.columns.push_back(Col("column_with_a_long_name_" + std::to_string(i),
                            i % 3 == 0 ? ColumnKind::kText : ColumnKind::kLongInteger, 4));
    t.rows[0].push_back(i % 3 == 0 ? json(std::to_string(i)) : json(i));
    // The second row is NULL throughout, so the NULL flags of the full column count are read too.
    t.rows[1].push_back(nullptr);
  }
  database.tables.push_back(t);
  const std::string path = dir_.File("wide.mdb");
  WriteDatabase(database, path);
  ExpectSameValues(path);
}

// The shapes of files written through the database engine: both readers
// read the rows the pages hold, whatever the definition records, skip the
// place of a moved row and read its bytes where they went (and an orphaned
// copy too), skip deleted rows, leave deleted columns out and take columns
// missing from older rows as NULL (Yes/No: false).
TEST_F(MdbReaderTest, TableShapesAgree) {
  const json description = json::parse(R"({"tables": [
    {"name": "Stale", "recorded_rows": 3,
     "indexes": [{"name": "PrimaryKey", "columns": ["id"], "primary": true}],
     "columns": [{"name": "id", "type": "Long Integer"}, {"name": "t", "type": "Text"}],
     "rows": [[1, "a"], [2, "b"], [3, "c"], [4, "d"], [5, "e"]]},
    {"name": "Deleted",
     "columns": [{"name": "id", "type": "Long Integer"},
                 {"name": "gone", "type": "Long Integer", "deleted": true},
                 {"name": "t", "type": "Text"},
                 {"name": "gone_text", "type": "Text", "deleted": true},
                 {"name": "n", "type": "Integer"}],
     "rows": [[1, 10, "x", "old", 5], [2, null, null, "older", null]]},
    {"name": "Added",
     "columns": [{"name": "a", "type": "Yes/No"},
                 {"name": "inserted", "type": "Yes/No", "number": 3, "added_after_row": 1},
                 {"name": "b", "type": "Long Integer", "number": 1},
                 {"name": "c", "type": "Text", "number": 2},
                 {"name": "later", "type": "Long Integer", "added_after_row": 2}],
     "rows": [[true, null, 1, "one", null], [false, true, 2, "two", null],
              [true, true, 3, null, 33]]},
    {"name": "Trailing", "trailing_variable_count": true,
     "columns": [{"name": "a", "type": "Yes/No"}, {"name": "n", "type": "Integer"}],
     "rows": [[true, 1], [false, null]]},
    {"name": "Moved", "moved_rows": [1, 3], "deleted_rows": [5], "moved_within_page_rows": [2],
     "orphaned_moved_rows": [[3, "an older third"]],
     "columns": [{"name": "id", "type": "Long Integer"}, {"name": "t", "type": "Text"}],
     "rows": [[1, "first, moved"], [2, "second"], [3, "third, moved"], [4, null],
              [5, "deleted"]]}
  ]})");
  const std::string path = dir_.File("shapes.mdb");
  // Goes through ParseDescription, so the keys for the shapes are tested from the JSON down to the
  // pages.
  WriteDatabase(ParseDescription(description), path);
  ExpectSameValues(path);
  const json dump = DumpWithMdbReader(path);
  // Five rows are held although the definition records 3.
  EXPECT_EQ(dump["tables"]["Stale"]["rows"].size(), 5u);
  EXPECT_EQ(dump["tables"]["Deleted"]["columns"].size(), 3u);
  // Columns come out by number, so "inserted" with number 3 moves behind c. Row 1 predates both
  // added columns: "inserted" is a Yes/No and reads false, and "later" reads null. The input
  // [true, null, 1, "one", null] thus becomes [true, 1, "one", false, null].
  EXPECT_EQ(dump["tables"]["Added"]["rows"][0], json::parse(R"([true, 1, "one", false, null])"));
  // The overflow page, allocated with row 1, comes before the rows' own
  // page; mdb-reader, like libmdb, reads the orphaned copy as a row.
  EXPECT_EQ(dump["tables"]["Moved"]["rows"], json::parse(R"([[1, "first, moved"],
      [3, "third, moved"], [3, "an older third"], [2, "second"], [4, null]])"));
}

TEST_F(MdbReaderTest, CatalogueAgrees) {
  const std::string path = dir_.File("catalogue.mdb");
  // The fixed seed and time make the input the same from run to run, so a disagreement can be
  // reproduced.
  WriteCatalogue({.songs = 3000, .seed = 11, .now = "2026-01-01T12:00:00"}, path);
  ExpectSameValues(path);
}

}  // namespace
}  // namespace mdbgen
