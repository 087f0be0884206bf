// Moving a filled table from a side file into the catalogue in one statement.
//
// "INSERT INTO main.T SELECT * FROM side.T" between two tables made by the
// same create statement, into an empty table, is taken by SQLite's transfer
// optimisation: the records and index entries are copied in order as they
// are, with their rowids, without building a record or searching an index
// per row. The table's content (schema text, rows, rowids, values and types)
// is the one an insert row by row in the same order gives; only the packing
// of the pages may differ.

#ifndef KTVCAT_CONVERSION_JOB_TABLE_TRANSFER_H_
#define KTVCAT_CONVERSION_JOB_TABLE_TRANSFER_H_

#include <string>

#include "conversion/job/copy_plan.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

// The statement that moves `entry`'s table from the attached "side" database
// into "main".
std::string TransferStatement(const PlanEntry& entry);

// Runs `entry`'s create statement on `target`, attaches `side_file` (which
// holds the same table, filled, and is not open elsewhere for writing) as
// "side", runs TransferStatement and detaches it again, also after a
// failure. Must run outside a transaction. Throws ConversionError naming the
// entry's label: "Ok_Song_Hot: database or disk is full".
void TransferTable(SqliteDatabase& target, const std::string& side_file, const PlanEntry& entry);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_TABLE_TRANSFER_H_
