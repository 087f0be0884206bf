// A song table's code index built after its last row instead of row by row.
//
// Both song tables carry UNIQUE(S_Code). Filled row by row, SQLite puts each
// code into the constraint's index at a random place (the codes follow
// neither table's order): a search from the index's root and a cell moved
// into a page that is rarely in the processor's caches, more than half of an
// insert's time at 1 000 000 songs. Here the table is created without the
// constraint and filled; then CREATE UNIQUE INDEX sorts the codes and
// appends them to a new index in order, and the table's and the index's rows
// of sqlite_schema are made the ones that CREATE TABLE with the constraint
// writes: the create statement's text for the table, and for the index the
// name SQLite gives a constraint's index (sqlite_autoindex_<table>_1) and
// no SQL. Reading its schema again, SQLite takes the index for the
// constraint's own. An index holds (code, rowid) for every row however it
// was built, so the file holds what the table made with the constraint and
// filled row by row holds: schema text, every row, rowid, value and type,
// and the index's entries; only the packing of the index's pages differs.
// SQLite's transfer optimisation takes such a table as it takes the other.
//
// Two rows with one code fail the index instead of a row; FirstRefusedRow
// then tells which row the constraint would have refused, so that the copier
// reports the failure an insert row by row meets.

#ifndef KTVCAT_CONVERSION_JOB_LATE_CODE_INDEX_H_
#define KTVCAT_CONVERSION_JOB_LATE_CODE_INDEX_H_

#include <cstdint>
#include <optional>
#include <string>

#include "conversion/job/copy_plan.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

class LateCodeIndex {
 public:
  // How to index `entry`'s table late, or nullopt when its create statement
  // does not end with a UNIQUE constraint on its code column alone (the
  // lookup tables, whose code is their primary key as well). Throws
  // ConversionError when SQLite cannot compile the create statement.
  static std::optional<LateCodeIndex> For(const PlanEntry& entry);

  // The entry's create statement without the constraint: the same columns,
  // declared alike, so that the values are stored alike.
  const std::string& create_without_index() const { return create_without_index_; }

  // Once the rows are in, outside any transaction: builds the index and
  // makes it the constraint's, in one transaction (journaled in memory for
  // that time, so that a failure leaves the table as it was, without an
  // index). Throws UniqueConstraintError with SQLite's text ("UNIQUE
  // constraint failed: Ok_Song.S_Code") when two rows share a code,
  // CancelledError when the connection's cancel flag stops it, and
  // ConversionError for any other failure.
  void Build(SqliteDatabase& target) const;

  // The rowid of the first row, in rowid order, whose code an earlier row
  // has: the row that an insert row by row would have refused. 0 when no two
  // rows share a code (NULLs share none). Reads the table, not an index.
  int64_t FirstRefusedRow(SqliteDatabase& target) const;

  // The table's name, as its create statement spells it.
  const std::string& table() const { return table_; }

 private:
  LateCodeIndex() = default;

  std::string table_;
  std::string code_column_;
  std::string create_without_index_;
  std::string schema_text_;  // what sqlite_schema holds for the create statement
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_LATE_CODE_INDEX_H_
