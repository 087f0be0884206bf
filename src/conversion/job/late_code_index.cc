#include "conversion/job/late_code_index.h"

#include <exception>
#include <string_view>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

// The index's name while it is built: no name the plan's tables use, and
// not one of SQLite's own.
constexpr std::string_view kIndexBeingBuilt = "ktvcat_code_index_being_built";

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The name SQLite gives the index of a table's first UNIQUE constraint.
std::string ConstraintIndexName(std::string_view table) {
  return "sqlite_autoindex_" + std::string(table) + "_1";
}

// What sqlite_schema holds for `create_statement`, as SQLite writes it.
std::string SchemaTextOf(std::string_view create_statement, std::string_view table) {
  SqliteDatabase scratch(":memory:");
  scratch.Execute(create_statement);
  SqliteStatement query = scratch.Prepare("SELECT sql FROM sqlite_schema WHERE name = ?");
  query.BindText(1, table);
  if (!query.Step()) throw ConversionError("SQLite did not keep the table " + std::string(table));
  return std::string(query.ColumnText(0));
}

// Undoes Build's transaction and settings after a failure; quiet, since
// the failure is the one to tell.
void AbandonBuild(SqliteDatabase& target) {
  for (const std::string_view statement : {"ROLLBACK TRANSACTION", "PRAGMA journal_mode=OFF"}) {
    try {
      target.Execute(statement);
    } catch (const std::exception&) {
      // The run is abandoned and its file removed.
    }
  }
  try {
    target.SetSchemaWritable(false);
  } catch (const std::exception&) {
    // As above.
  }
}

}  // namespace

std::optional<LateCodeIndex> LateCodeIndex::For(const PlanEntry& entry) {
  const PlanColumn* code = entry.ColumnOf(ColumnRole::kCode);
  const std::string constraint = "," + std::string(entry.code_constraint) + ")";
  if (entry.code_constraint.empty() || code == nullptr ||
      entry.code_constraint != "UNIQUE(" + std::string(code->target) + ")" ||
      !entry.create_statement.ends_with(constraint)) {
    return std::nullopt;
  }
  LateCodeIndex index;
  index.table_ = entry.target_table;
  index.code_column_ = code->target;
  index.create_without_index_ = std::string(entry.create_statement.substr(
                                    0, entry.create_statement.size() - constraint.size())) +
                                ")";
  index.schema_text_ = SchemaTextOf(entry.create_statement, entry.target_table);
  return index;
}

void LateCodeIndex::Build(SqliteDatabase& target) const {
  const std::string constraint_index = ConstraintIndexName(table_);
  target.Execute("PRAGMA journal_mode=MEMORY");
  try {
    target.BeginTransaction();
    target.Execute("CREATE UNIQUE INDEX " + Quoted(kIndexBeingBuilt) + " ON " + Quoted(table_) +
                   " (" + Quoted(code_column_) + ")");
    target.SetSchemaWritable(true);
    {
      SqliteStatement table_row =
          target.Prepare("UPDATE sqlite_schema SET sql = ?1 WHERE type = 'table' AND name = ?2");
      table_row.BindText(1, schema_text_);
      table_row.BindText(2, table_);
      table_row.Run();
      SqliteStatement index_row = target.Prepare(
          "UPDATE sqlite_schema SET name = ?1, sql = NULL WHERE type = 'index' AND name = ?2");
      index_row.BindText(1, constraint_index);
      index_row.BindText(2, kIndexBeingBuilt);
      index_row.Run();
    }
    target.CommitTransaction();
  } catch (...) {
    AbandonBuild(target);
    throw;
  }
  target.SetSchemaWritable(false);  // reads the schema again
  target.Execute("PRAGMA journal_mode=OFF");

  // SQLite must now see the table as its create statement makes it, with the
  // index as its constraint's.
  SqliteStatement schema =
      target.Prepare("SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?");
  schema.BindText(1, table_);
  const bool same_text = schema.Step() && schema.ColumnText(0) == schema_text_;
  SqliteStatement indexes =
      target.Prepare("SELECT name, \"unique\", origin FROM pragma_index_list(?)");
  indexes.BindText(1, table_);
  int count = 0;
  bool constraints_index = false;
  while (indexes.Step()) {
    ++count;
    constraints_index = indexes.ColumnText(0) == constraint_index && indexes.ColumnInt64(1) == 1 &&
                        indexes.ColumnText(2) == "u";
  }
  if (!same_text || count != 1 || !constraints_index) {
    throw ConversionError("the code index of " + table_ +
                          " was built, but SQLite does not take it for the table's " +
                          "UNIQUE constraint");
  }
}

int64_t LateCodeIndex::FirstRefusedRow(SqliteDatabase& target) const {
  const std::string code = Quoted(code_column_);
  SqliteStatement query = target.Prepare(
      "SELECT min(r) FROM (SELECT rowid AS r, " + code + " = lag(" + code + ") OVER (ORDER BY " +
      code + ", rowid) AS again FROM " + Quoted(table_) + " NOT INDEXED) WHERE again");
  return query.Step() ? query.ColumnInt64(0) : 0;  // NULL, read as 0, when none
}

}  // namespace ktvcat
