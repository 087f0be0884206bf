#include "conversion/job/copy_table.h"

#include "conversion/job/copy_rows.h"

namespace ktvcat {

std::string BuildInsertStatement(std::string_view table_name,
                                 std::span<const std::string_view> columns) {
  return BuildInsertWithPrefix("insert into " + std::string(table_name) + " (",
                               static_cast<int>(columns.size()), [&](int i) { return columns[i]; });
}

std::string BuildSelectStatement(std::string_view table_name,
                                 std::span<const std::string_view> columns,
                                 std::span<const std::string_view> order_by,
                                 std::string_view filter) {
  std::string sql = "select ";
  AppendCommaList(&sql, static_cast<int>(columns.size()), [&](int i) { return columns[i]; });
  sql += " from ";
  sql += table_name;
  if (!filter.empty()) {
    sql += " where ";
    sql += filter;
  }
  if (!order_by.empty()) {
    sql += " order by ";
    AppendCommaList(&sql, static_cast<int>(order_by.size()), [&](int i) { return order_by[i]; });
  }
  return sql;
}

int64_t CopyTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                  const LookupTableEntry& entry) {
  const std::string insert_sql = BuildInsertStatement(entry.table_name, entry.columns);
  const std::string select_sql =
      BuildSelectStatement(entry.table_name, entry.columns, entry.order_by, entry.filter);

  context.EnterTable();
  CopyPosition position{entry.table_name};
  WithPosition(position, [&] { target.Execute(entry.create_statement); });

  RowCopy copy;
  copy.select_sql = select_sql;
  copy.insert_sql = insert_sql;
  copy.layout.text_columns = entry.columns;
  copy.layout.progress_columns = entry.columns.subspan(1, 1);  // the name column
  const CopiedRows copied_rows{
      entry.table_name,
      BuildSelectStatement(entry.table_name, entry.columns, {}, entry.filter),
      {entry.columns.begin(), entry.columns.end()},
      entry.columns[1]};
  copy.copied_rows = &copied_rows;
  return CopyRows(context, source, target, position, copy);
}

}  // namespace ktvcat
