#include "conversion/job/copy_table.h"

#include <memory>

namespace ktvcat {

std::string BuildInsertStatement(std::string_view table_name,
                                 std::span<const std::string_view> columns) {
  const int count = static_cast<int>(columns.size());
  std::string sql = "insert into ";
  sql += table_name;
  sql += " (";
  AppendCommaList(&sql, count, [&](int i) { return columns[i]; });
  sql += ") values (";
  AppendCommaList(&sql, count, [](int) { return std::string_view("?"); });
  sql += ")";
  return sql;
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
  const int column_count = static_cast<int>(entry.columns.size());
  const std::string_view name_column = entry.columns[1];

  context.EnterTable();
  CopyPosition position{entry.table_name};
  WithPosition(position, [&] { target.Execute(entry.create_statement); });

  int64_t rows = 0;
  RunInCommittedTransaction(target, position, [&] {
    SqliteStatement insert = target.Prepare(insert_sql);
    std::unique_ptr<Cursor> cursor = source.ExecuteWithRows(select_sql);
    context.ExpectRows(cursor->ExpectedRowCount());
    const int name_index = FindColumn(*cursor, name_column);
    while (true) {
      context.ThrowIfCancelled();
      position.row = rows + 1;
      if (!cursor->Next()) break;
      rows = position.row;
      for (int k = 0; k < column_count; ++k) {
        position.column = entry.columns[k];
        insert.BindText(k + 1, cursor->ColumnText(k));
      }
      position.column = {};
      insert.Run();
      position.column = name_column;
      const std::string_view text =
          name_index >= 0 ? cursor->ColumnText(name_index) : cursor->ColumnTextByName(name_column);
      position.column = {};
      context.RowCopied(rows, text);
    }
    position.row = 0;
  });
  return rows;
}

}  // namespace ktvcat
