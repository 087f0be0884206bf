/*
 * Turns SQLite's refusal of a duplicate key into a message that points at the source rows behind
 * it. The table and column are parsed from the error text, and the column's index then serves both
 * the refused row and the rescanning select. Source rows whose key equals the refused code's key
 * are collected and listed. When the column or the rows cannot be found, a shorter message still
 * carries SQLite's own text.
 */
#include "conversion/job/duplicate_key.h"

#include <memory>
#include <utility>
#include <vector>

#include "conversion/base/ascii.h"
#include "conversion/job/target_key.h"

namespace ktvcat {
namespace {

// "T.C" of SQLite's "UNIQUE constraint failed: T.C" (the first column when the
// constraint has several).
std::pair<std::string, std::string> ConstrainedColumn(std::string_view message) {
  constexpr std::string_view kMarker = "failed: ";
  const size_t at = message.find(kMarker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = message.substr(at + kMarker.size());
  // Cuts "T.A, T.B" to "T.A"; without a comma, find gives npos and substr keeps everything.
  rest = rest.substr(0, rest.find(','));
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos) return {};
  return {std::string(rest.substr(0, dot)), std::string(rest.substr(dot + 1))};
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

struct SharingRow {
  int64_t position;
  std::string name;
};

std::string ListRows(const std::vector<SharingRow>& rows) {
  std::string text = rows.size() == 1 ? "row " : "rows ";
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) text += i + 1 == rows.size() ? " and " : ", ";
    text += std::to_string(rows[i].position) + " (" + Quoted(rows[i].name) + ")";
  }
  return text;
}

}  // namespace

std::string DescribeDuplicateKey(SelectSource& source, const CopiedRows& rows,
                                 std::span<const std::string> refused_row,
                                 const UniqueConstraintError& error) {
  const auto [table, column] = ConstrainedColumn(error.what());
  int key_index = -1;
  for (size_t k = 0; k < rows.target_columns.size(); ++k) {
    if (EqualsIgnoringAsciiCase(rows.target_columns[k], column)) key_index = static_cast<int>(k);
  }
  // A message that could not be parsed leaves the column empty, which matches no named target
  // column, so SQLite's text is returned alone.
  if (key_index < 0 || key_index >= static_cast<int>(refused_row.size())) return error.what();
  std::string message;
  try {
    const std::string& code = refused_row[key_index];
    message = "duplicate code " + Quoted(code) + " in " + column;
    TargetKeys keys;
    const std::string refused_key = keys.Key(table, column, code);
    std::unique_ptr<Cursor> rescan = source.ExecuteWithRows(rows.select_in_storage_order);
    std::vector<SharingRow> sharing;
    while (rescan->Next()) {
      // Keys are compared rather than raw texts, so codes that differ in spelling still match when
      // their keys are equal.
      if (keys.Key(table, column, rescan->ColumnText(key_index)) != refused_key) continue;
      sharing.push_back(
          {rescan->StoragePosition(), std::string(rescan->ColumnTextByName(rows.name_column))});
    }
    // A single match would not explain a duplicate, so the list is added only from two rows up.
    if (sharing.size() >= 2 && sharing.front().position > 0) {
      message += ": " + ListRows(sharing) + " of " + std::string(rows.source_table) +
                 " in storage order share it";
    }
  } catch (const std::exception& rescan_error) {
    if (message.empty()) message = "duplicate code in " + column;
    message +=
        " (the rows that share it could not be found: " + std::string(rescan_error.what()) + ")";
  }
  return message + " (" + error.what() + ")";
}

}  // namespace ktvcat
