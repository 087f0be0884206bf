/*
 * Drives the library's reading side with database bytes or SQL that may be malformed, and returns
 * nullopt when the reading ran to its end, else the ConversionError's message. ReadWholeDatabase
 * puts its bytes into a scratch file and reads the tables back through queries or AccessTable.
 * RunSelect runs one statement against an existing file, such as the one WriteSelectFixture
 * generates. Exceptions other than ConversionError pass through to the caller.
 */
#include "entry_points.h"

#include <fstream>
#include <memory>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/access/render.h"
#include "conversion/base/error.h"
#include "conversion/query/cursor.h"
#include "conversion/query/source_database.h"
#include "mdbgen/mdb_writer.h"

namespace ktvcat::fuzz {
namespace {

void WriteBytes(std::span<const uint8_t> bytes, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // close() flushes what is still buffered, so testing the stream after it also catches a write
  // that fails only then.
  if (!out) throw std::runtime_error("cannot write the scratch file " + path);
}

// Reads every row of the cursor and every column of each row, as the copiers
// and the export do. The sum of the text sizes keeps the reads from being
// optimised away.
size_t DrainCursor(Cursor& cursor) {
  size_t total = 0;
  const int columns = cursor.ColumnCount();
  while (cursor.Next()) {
    for (int i = 0; i < columns; ++i) {
      total += cursor.ColumnName(i).size();
      total += cursor.ColumnText(i).size();
      total += cursor.ColumnIsNull(i) ? 1 : 0;
    }
  }
  return total;
}

// Reads a table row by row through AccessTable, rendering every column.
size_t DrainTable(AccessTable& table) {
  std::vector<int> wanted;
  for (size_t i = 0; i < table.columns().size(); ++i) wanted.push_back(static_cast<int>(i));
  std::vector<Value> values;
  std::string text;
  size_t total = 0;
  while (table.ReadRow(wanted, &values)) {
    for (const Value& value : values) {
      text.clear();
      AppendRenderedValue(value, &text);
      total += text.size();
    }
  }
  return total;
}

}  // namespace

// The first ConversionError ends the whole read, so tables after the failing one are not visited.
std::optional<std::string> ReadWholeDatabase(std::span<const uint8_t> bytes,
                                             const std::string& scratch_path) {
  // Stays outside the try, so a scratch file that cannot be written throws to the caller instead
  // of being returned as an error in the input.
  WriteBytes(bytes, scratch_path);
  try {
    SourceDatabase source(scratch_path);
    AccessDatabase& database = source.database();
    for (const std::string& name : database.TableNames()) {
      // A name such as a]b would end the bracketed identifier early, so such a table is read
      // through AccessTable, without SQL.
      if (name.find(']') == std::string::npos) {
        std::unique_ptr<Cursor> cursor = source.ExecuteWithRows("select * from [" + name + "]");
        DrainCursor(*cursor);
      } else {
        std::unique_ptr<AccessTable> table = database.OpenTable(name);
        DrainTable(*table);
      }
    }
  } catch (const ConversionError& e) {
    return e.what();
  }
  return std::nullopt;
}

void WriteSelectFixture(const std::string& path) {
  using mdbgen::ColumnKind;
  using nlohmann::json;
  mdbgen::TableSpec table;
  table.name = "T";
  table.columns = {
      {.name = "Code", .kind = ColumnKind::kText, .size = 20},
      {.name = "Name", .kind = ColumnKind::kText, .size = 100},
      {.name = "Count", .kind = ColumnKind::kLongInteger},
      {.name = "Small", .kind = ColumnKind::kInteger},
      {.name = "Ratio", .kind = ColumnKind::kDouble},
      {.name = "Price", .kind = ColumnKind::kCurrency},
      {.name = "Day", .kind = ColumnKind::kDateTime},
      {.name = "Used", .kind = ColumnKind::kBoolean},
      {.name = "Notes", .kind = ColumnKind::kMemo},
  };
  // Values follow the column order above. The rows mix empty texts with nulls, codes that differ
  // only in case (C3 and c3), and the limits of the integer and currency types. Prices are strings
  // because a double cannot hold all digits of 922337203685477.5807.
  table.rows = {
      {"A1", "Apple", 3, 1, 0.5, "1.2500", "2024-01-31T08:00:00", true, "first"},
      {"b2", "banana", -7, 0, -1.0e300, "0", "1899-12-30", false, ""},
      {"", "", 0, -32768, 0.0, "-922337203685477.5808", "9999-12-31T23:59:59", true, nullptr},
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr},
      {"C3", "\u6211\u7684\u6b4c", 2147483647, 32767, 1.0e-300, "922337203685477.5807",
       "1753-01-01", true, "\u6b4c\u8bcd"},
      {"c3", "Zebra's song", -2147483647 - 1, 5, 3.14159, "12.34", "2000-02-29T12:30:00", false,
       "with ''quotes''"},
  };
  mdbgen::DatabaseSpec database;
  database.sort_order_lcid = 2052;
  database.tables.push_back(std::move(table));
  mdbgen::WriteDatabase(database, path);
}

std::optional<std::string> RunSelect(std::string_view sql, const std::string& fixture_path) {
  try {
    SourceDatabase source(fixture_path);
    std::unique_ptr<Cursor> cursor = source.ExecuteWithRows(sql);
    DrainCursor(*cursor);
    // Called after the rows are drained and its result dropped; a ConversionError from it is
    // returned like one from the query itself.
    cursor->ExpectedRowCount();
  } catch (const ConversionError& e) {
    return e.what();
  }
  return std::nullopt;
}

}  // namespace ktvcat::fuzz
