// The lookup-table copier: creates one target table and fills it, row by row
// inside one transaction, from the source table of the same name, sending a
// progress message per row.

#ifndef KTVCAT_CONVERSION_JOB_COPY_TABLE_H_
#define KTVCAT_CONVERSION_JOB_COPY_TABLE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "conversion/job/copy_context.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/select_source.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

// "insert into " + table + " (" + columns each followed by ",", the last comma
// made a blank, + ") values (" + "?," per column, the last comma made a blank,
// + ")". For OK_Language: "insert into OK_Language (l_code,l_name ) values (?,? )".
std::string BuildInsertStatement(std::string_view table_name,
                                 std::span<const std::string_view> columns);

// "select " + columns as above + " from " + table, then " where " + filter
// when there is one, then " order by " + entries as above when there are any.
std::string BuildSelectStatement(std::string_view table_name,
                                 std::span<const std::string_view> columns,
                                 std::span<const std::string_view> order_by,
                                 std::string_view filter);

// Runs the entry's create statement on `target` (outside any transaction),
// then copies every row of the entry's select into the new table in one
// transaction, which is committed also when the copy fails, so the rows
// before a failure stay. Returns the number of rows copied. Throws
// ConversionError naming the table, the row and the column where it applies,
// e.g. "OK_Language, row 3: UNIQUE constraint failed: OK_LANGUAGE.L_CODE";
// CancelledError when the context's cancel flag is set between rows.
int64_t CopyTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                  const LookupTableEntry& entry);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_TABLE_H_
