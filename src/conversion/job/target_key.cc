/*
 * Finds keys by experiment: a value is inserted into an empty in-memory table, read back as an SQL
 * literal, and the table is emptied again. Column hands out the id that Key and IsUnique take and
 * notes whether the column keeps text; Key skips the experiment for such a column and caches the
 * results of the others.
 */
#include "conversion/job/target_key.h"

#include "conversion/base/ascii.h"
#include "conversion/job/copy_plan.h"

namespace ktvcat {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiToLower(c);
  return lower;
}

}  // namespace

TargetKeys::TargetKeys() : memory_(":memory:") {
  for (const PlanEntry& entry : CopyPlan()) memory_.Execute(entry.create_statement);
}

// quote() shows the stored type along with the value: in a smallint column "01" comes back as 1,
// but "ab" as 'ab' with its quotes.
std::string TargetKeys::RoundTrip(const TargetColumn& column, std::string_view text) {
  // Names come from the plan's create statements, never from outside.
  SqliteStatement insert =
      memory_.Prepare("insert into " + column.table + " (" + column.column + ") values (?)");
  insert.BindText(1, text);
  insert.Run();
  SqliteStatement read =
      memory_.Prepare("select quote(" + column.column + ") from " + column.table);
  std::string key;
  if (read.Step()) key = read.ColumnText(0);
  // Steps the read to its end, so that it is no longer active when the delete runs.
  while (read.Step()) {
  }
  memory_.Execute("delete from " + column.table);
  return key;
}

bool TargetKeys::IsUnique(ColumnId id) {
  const TargetColumn& column = columns_.at(id);
  // The table must be empty here, as each delete leaves it: a '1' already there could make the
  // first insert fail, outside the try.
  SqliteStatement insert =
      memory_.Prepare("insert into " + column.table + " (" + column.column + ") values ('1')");
  bool unique = false;
  insert.Run();
  try {
    insert.Run();
  } catch (const UniqueConstraintError&) {
    unique = true;
  }
  memory_.Execute("delete from " + column.table);
  return unique;
}

TargetKeys::ColumnId TargetKeys::Column(std::string_view table, std::string_view column) {
  const std::string name = Lower(table) + "." + Lower(column);
  auto found = ids_.find(name);
  if (found != ids_.end()) return found->second;
  TargetColumn entry;
  entry.table = table;
  entry.column = column;
  try {
    // A column that keeps the text "1" as text keeps every text as it is.
    entry.keeps_text = RoundTrip(entry, "1") == "'1'";
  } catch (const ConversionError& error) {
    throw ConversionError("the catalogue has no column " + std::string(table) + "." +
                          std::string(column) + ": " + error.what());
  }
  columns_.push_back(std::move(entry));
  // An id is an index into columns_, so it stays good when the vector grows and moves its
  // elements.
  const ColumnId id = static_cast<ColumnId>(columns_.size() - 1);
  ids_.emplace(name, id);
  return id;
}

std::string TargetKeys::Key(ColumnId id, std::string_view text) {
  if (text.empty()) return {};
  TargetColumn& column = columns_.at(id);
  if (column.keeps_text) return std::string(text);
  auto cached = column.cache.find(std::string(text));
  if (cached != column.cache.end()) return cached->second;
  std::string key = RoundTrip(column, text);
  column.cache.emplace(std::string(text), key);
  return key;
}

}  // namespace ktvcat
