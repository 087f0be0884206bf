// ParseDescription: the JSON description of `mdbgen build` into a DatabaseSpec.

#include <stdexcept>
#include <string>
#include <vector>

#include "mdbgen/mdb_writer.h"

namespace mdbgen {
namespace {

// Matches the exact spelling, including case. Several kinds have a second name, such as "Long" for
// "Long Integer", and the first match in the list wins.
ColumnKind KindFromName(const std::string& type) {
  static const std::pair<const char*, ColumnKind> kNames[] = {
      {"Yes/No", ColumnKind::kBoolean},
      {"Boolean", ColumnKind::kBoolean},
      {"Byte", ColumnKind::kByte},
      {"Integer", ColumnKind::kInteger},
      {"Long Integer", ColumnKind::kLongInteger},
      {"Long", ColumnKind::kLongInteger},
      {"Single", ColumnKind::kSingle},
      {"Double", ColumnKind::kDouble},
      {"Currency", ColumnKind::kCurrency},
      {"Decimal", ColumnKind::kDecimal},
      {"Date/Time", ColumnKind::kDateTime},
      {"DateTime", ColumnKind::kDateTime},
      {"Text", ColumnKind::kText},
      {"Memo", ColumnKind::kMemo},
      {"OLE Object", ColumnKind::kOle},
      {"OLE", ColumnKind::kOle},
      {"Replication ID", ColumnKind::kGuid},
      {"GUID", ColumnKind::kGuid},
      {"Large Number", ColumnKind::kBigInt},
      {"BigInt", ColumnKind::kBigInt},
      {"Complex", ColumnKind::kComplex},
  };
  for (const auto& [name, kind] : kNames) {
    if (type == name) return kind;
  }
  throw std::runtime_error("unknown type \"" + type +
                           "\" (known: Yes/No, Byte, Integer, Long Integer, Single, Double, "
                           "Currency, Decimal, Date/Time, Text, Memo, OLE Object, Replication ID)");
}

// Returns the fallback only when the key is absent. An explicit null counts as present, so for a
// string or an array it is reported as a wrong type. `where` names the place in the description
// and opens the error message. The object must already be known to be a JSON object.
template <typename T>
T Field(const nlohmann::json& object, const char* key, T fallback, const std::string& where) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    throw std::runtime_error(where + ": \"" + key + "\" has the wrong type (" +
                             it->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                             ")");
  }
}

// Reads one column, taking defaults for absent keys from ColumnSpec itself. Size, precision and
// scale are only read here; their ranges are checked later by LayoutOf.
ColumnSpec ParseColumn(const nlohmann::json& c, const std::string& table, size_t index) {
  std::string where = "table '" + table + "', column " + std::to_string(index + 1);
  if (!c.is_object()) throw std::runtime_error(where + ": expected an object");
  ColumnSpec column;
  column.name = Field<std::string>(c, "name", "", where);
  // Messages use the position until the name is known: index 0 is "column 1", and after this line
  // it becomes, for instance, "column 'Price'". A missing name is not refused here and leaves the
  // position in use.
  if (!column.name.empty()) where = "table '" + table + "', column '" + column.name + "'";
  // Tested separately so that a missing type gets its own message rather than being looked up as
  // an empty name.
  if (!c.contains("type")) throw std::runtime_error(where + ": no \"type\"");
  try {
    column.kind = KindFromName(Field<std::string>(c, "type", "", where));
  } catch (const std::runtime_error& e) {
    // KindFromName does not know which column it is working for, so the place is added here.
    throw std::runtime_error(where + ": " + e.what());
  }
  column.size = Field<int>(c, "size", column.size, where);
  column.precision = Field<int>(c, "precision", column.precision, where);
  column.scale = Field<int>(c, "scale", column.scale, where);
  column.compressed_unicode = Field<bool>(c, "compressed", column.compressed_unicode, where);
  column.calculated = Field<bool>(c, "calculated", column.calculated, where);
  column.deleted = Field<bool>(c, "deleted", column.deleted, where);
  column.added_after_row = Field<int64_t>(c, "added_after_row", column.added_after_row, where);
  column.number = Field<int>(c, "number", column.number, where);
  // Only a number given in the description is tested, so the default from ColumnSpec is accepted
  // whatever its value.
  if (c.contains("number") && column.number < 0) {
    throw std::runtime_error(where + ": \"number\" must be 0 or more");
  }
  if (column.added_after_row < 0) {
    throw std::runtime_error(where + ": \"added_after_row\" must be 0 or more");
  }
  return column;
}

// Reads one index. Column names are taken as written and are not compared with the table's columns
// here, so an unknown name passes this step.
IndexSpec ParseIndex(const nlohmann::json& i, const std::string& table, size_t number) {
  std::string where = "table '" + table + "', index " + std::to_string(number + 1);
  if (!i.is_object()) throw std::runtime_error(where + ": expected an object");
  IndexSpec index;
  index.name = Field<std::string>(i, "name", "", where);
  if (!index.name.empty()) where = "table '" + table + "', index '" + index.name + "'";
  index.columns = Field<std::vector<std::string>>(i, "columns", {}, where);
  // A missing key and an empty array both end up here, because the fallback is an empty list.
  if (index.columns.empty()) throw std::runtime_error(where + ": needs a \"columns\" array");
  index.primary = Field<bool>(i, "primary", index.primary, where);
  index.unique = Field<bool>(i, "unique", index.unique, where);
  return index;
}

// Reads the optional keys that control how a table's rows are laid out. They sit directly in the
// table's object, beside "name" and "rows", so `t` is that whole object. Row numbers in the lists
// are passed on as given, without a check against the number of rows.
TableShape ParseShape(const nlohmann::json& t, const std::string& where) {
  TableShape shape;
  // Assigned only when the key is present, so that leaving it out keeps TableShape's own default
  // instead of recording 0.
  if (t.contains("recorded_rows")) {
    shape.recorded_rows = Field<int64_t>(t, "recorded_rows", 0, where);
  }
  shape.trailing_variable_count =
      Field<bool>(t, "trailing_variable_count", shape.trailing_variable_count, where);
  shape.moved_rows = Field<std::vector<int64_t>>(t, "moved_rows", {}, where);
  shape.moved_within_page_rows =
      Field<std::vector<int64_t>>(t, "moved_within_page_rows", {}, where);
  shape.deleted_rows = Field<std::vector<int64_t>>(t, "deleted_rows", {}, where);
  const auto orphans = t.find("orphaned_moved_rows");
  if (orphans != t.end()) {
    if (!orphans->is_array()) {
      throw std::runtime_error(where + ": \"orphaned_moved_rows\" must be an array of rows");
    }
    // Walked by hand rather than through Field, so that a message can name the faulty row,
    // counting from 1.
    for (size_t r = 0; r < orphans->size(); ++r) {
      const nlohmann::json& row = (*orphans)[r];
      if (!row.is_array()) {
        throw std::runtime_error(where + ", orphaned moved row " + std::to_string(r + 1) +
                                 ": expected an array of values");
      }
      // Copies the row's elements into a new list of values. The number of values is not compared
      // with the number of columns here.
      shape.orphaned_moved_rows.emplace_back(row.begin(), row.end());
    }
  }
  return shape;
}

}  // namespace

// Checks the structure of the description and copies it into a DatabaseSpec, stopping at the first
// error with std::runtime_error. Only the shape and types of the JSON are judged; whether a value
// fits its column is found out when it is encoded. The result holds copies, so the JSON may be
// discarded afterwards.
DatabaseSpec ParseDescription(const nlohmann::json& description) {
  if (!description.is_object()) throw std::runtime_error("the description must be a JSON object");
  DatabaseSpec database;
  database.sort_order_lcid =
      Field<uint32_t>(description, "sort_order", database.sort_order_lcid, "database");
  database.format_version =
      Field<uint32_t>(description, "format_version", database.format_version, "database");
  database.sort_order_version =
      Field<uint8_t>(description, "sort_order_version", database.sort_order_version, "database");
  const auto tables = description.find("tables");
  // The key is required, but an empty array is accepted and gives a database without user tables.
  if (tables == description.end() || !tables->is_array()) {
    throw std::runtime_error("the description needs a \"tables\" array");
  }
  for (size_t t = 0; t < tables->size(); ++t) {
    const nlohmann::json& tj = (*tables)[t];
    std::string where = "table " + std::to_string(t + 1);
    if (!tj.is_object()) throw std::runtime_error(where + ": expected an object");
    TableSpec table;
    table.name = Field<std::string>(tj, "name", "", where);
    // Unlike a column or an index, a table must have a name, since later messages identify it by
    // that name.
    if (table.name.empty()) throw std::runtime_error(where + ": no \"name\"");
    where = "table '" + table.name + "'";
    const auto columns = tj.find("columns");
    if (columns == tj.end() || !columns->is_array()) {
      throw std::runtime_error(where + ": needs a \"columns\" array");
    }
    for (size_t i = 0; i < columns->size(); ++i) {
      table.columns.push_back(ParseColumn((*columns)[i], table.name, i));
    }
    const auto indexes = tj.find("indexes");
    // Indexes are optional, but a value that is present and not an array is an error rather than
    // being ignored.
    if (indexes != tj.end()) {
      if (!indexes->is_array()) throw std::runtime_error(where + ": \"indexes\" must be an array");
      for (size_t i = 0; i < indexes->size(); ++i) {
        table.indexes.push_back(ParseIndex((*indexes)[i], table.name, i));
      }
    }
    table.shape = ParseShape(tj, where);
    const auto rows = tj.find("rows");
    // Without "rows" the table is kept and simply has none. Each row must be an array whose values
    // follow the column order, not an object keyed by name.
    if (rows != tj.end()) {
      if (!rows->is_array()) throw std::runtime_error(where + ": \"rows\" must be an array");
      for (size_t r = 0; r < rows->size(); ++r) {
        const nlohmann::json& row = (*rows)[r];
        if (!row.is_array()) {
          throw std::runtime_error(where + ", row " + std::to_string(r + 1) +
                                   ": expected an array of values");
        }
        table.rows.emplace_back(row.begin(), row.end());
      }
    }
    // The table is moved, rows included, to avoid a second copy; `table` is not used again and a
    // fresh one is made on the next pass.
    database.tables.push_back(std::move(table));
  }
  return database;
}

}  // namespace mdbgen
