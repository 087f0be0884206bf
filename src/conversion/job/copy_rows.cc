#include "conversion/job/copy_rows.h"

#include <optional>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/row_pacer.h"

namespace ktvcat {
namespace {

// copy.integer_affinity with one entry per text.
std::vector<bool> IntegerAffinityPerText(const RowCopy& copy) {
  std::vector<bool> integer = copy.integer_affinity;
  integer.resize(copy.layout.text_columns.size(), false);
  return integer;
}

// The row loop for rows inserted several per statement: each row's values are
// kept as views into the reading thread's batch, and the rows so far are
// inserted once they fill a statement or their batch ends (after which the
// views would no longer be valid). A statement for fewer rows is prepared
// when a batch ends before one is full: the last rows of a table. Nobody
// watches these rows, so the reading thread renders no progress texts.
int64_t CopyRowsInGroups(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                         CopyPosition& position, const RowCopy& copy) {
  RowLayout layout = copy.layout;
  layout.progress_columns = {};
  const int text_count = static_cast<int>(layout.text_columns.size());
  const bool with_date = !layout.date_column.empty();
  const int parameters = text_count + (with_date ? 1 : 0);
  const int group = copy.rows_per_statement;
  const std::vector<bool> integer = IntegerAffinityPerText(copy);
  int64_t rows = 0;
  RunInCommittedTransaction(target, position, [&] {
    SqliteStatement full = target.Prepare(InsertOfRows(copy.insert_sql, parameters, group));
    std::vector<std::string_view> texts;
    std::vector<int64_t> date_parameters;
    texts.reserve(static_cast<size_t>(group) * text_count);
    date_parameters.reserve(group);
    const auto insert_pending = [&] {
      const int pending = static_cast<int>(date_parameters.size());
      std::optional<SqliteStatement> partial;
      if (pending < group) {
        partial.emplace(target.Prepare(InsertOfRows(copy.insert_sql, parameters, pending)));
      }
      SqliteStatement& insert = partial ? *partial : full;
      for (int row = 0; row < pending; ++row) {
        const int first = row * parameters + 1;
        for (int j = 0; j < text_count; ++j) {
          insert.BindColumnText(first + j, texts[static_cast<size_t>(row) * text_count + j],
                                integer[j]);
        }
        if (with_date) insert.BindInt64(first + text_count, date_parameters[row]);
      }
      insert.Run();
      texts.clear();
      date_parameters.clear();
    };
    ReadyRowReader reader(source, copy.select_sql, layout, context.cancel);
    while (true) {
      context.ThrowIfCancelled();
      position.row = rows + 1;
      if (!reader.Next(position, context)) break;
      rows = position.row;
      for (int j = 0; j < text_count; ++j) texts.push_back(reader.Text(j));
      if (with_date) {
        position.column = layout.date_column;
        date_parameters.push_back(copy.date_parameter(reader.Date()));
        position.column = {};
      } else {
        date_parameters.push_back(0);  // counts the row; not bound
      }
      if (static_cast<int>(date_parameters.size()) < group && !reader.LastOfBatch()) continue;
      insert_pending();
      reader.ThrowIfFailedAfterInsert(position);
      context.RowCopied(rows, {});
    }
    position.row = 0;
  });
  return rows;
}

}  // namespace

std::string InsertOfRows(std::string_view insert, int parameters, int rows) {
  std::string list = "(";
  for (int k = 0; k < parameters; ++k) list += k == 0 ? "?" : ",?";
  list += ")";
  std::string statement(insert);
  for (int row = 1; row < rows; ++row) statement += "," + list;
  return statement;
}

int64_t CopyRows(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                 CopyPosition& position, const RowCopy& copy) {
  if (copy.rows_per_statement > 1) {
    return CopyRowsInGroups(context, source, target, position, copy);
  }
  RowPacer pacer(copy.pause_after_row);
  const RowLayout& layout = copy.layout;
  const int text_count = static_cast<int>(layout.text_columns.size());
  const std::vector<bool> integer = IntegerAffinityPerText(copy);
  int64_t rows = 0;
  RunInCommittedTransaction(target, position, [&] {
    SqliteStatement insert = target.Prepare(copy.insert_sql);
    std::optional<ReadyRowReader> reader;
    reader.emplace(source, copy.select_sql, layout, context.cancel);
    while (true) {
      context.ThrowIfCancelled();
      position.row = rows + 1;
      if (!reader->Next(position, context)) break;
      rows = position.row;
      for (int j = 0; j < text_count; ++j) {
        position.column = layout.text_columns[j];
        insert.BindColumnText(j + 1, reader->Text(j), integer[j]);
      }
      if (!layout.date_column.empty()) {
        position.column = layout.date_column;
        insert.BindInt64(text_count + 1, copy.date_parameter(reader->Date()));
      }
      position.column = {};
      try {
        insert.Run();
      } catch (const UniqueConstraintError& error) {
        if (copy.copied_rows == nullptr) throw;
        std::vector<std::string> refused_row;
        refused_row.reserve(text_count);
        for (int j = 0; j < text_count; ++j) refused_row.emplace_back(reader->Text(j));
        // One select at a time: the reading thread stops before the source
        // is read again for the rows sharing the key.
        reader.reset();
        throw ConversionError(DescribeDuplicateKey(source, *copy.copied_rows, refused_row, error),
                              copy.duplicate_kind);
      }
      reader->ThrowIfFailedAfterInsert(position);
      context.RowCopied(rows, reader->ProgressText());
      pacer.PauseAfterRow();
    }
    position.row = 0;
  });
  return rows;
}

}  // namespace ktvcat
