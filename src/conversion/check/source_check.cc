#include "conversion/check/source_check.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "conversion/access/access_database.h"
#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/job/copy_context.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/copy_table.h"
#include "conversion/job/duplicate_key.h"
#include "conversion/job/target_key.h"
#include "conversion/query/order_key.h"
#include "conversion/query/select_statement.h"
#include "conversion/query/source_database.h"
#include "conversion/query/value_class.h"

namespace ktvcat {
namespace {

// Plan entries by role (copy_plan.h keeps them in this order).
constexpr int kLanguages = 0;
constexpr int kSingers = 1;
constexpr int kSongTypes = 3;
constexpr int kSongs = 4;  // the song and hot-song tables read the same source table

constexpr std::string_view kCodeColumn = "s_code";
constexpr std::string_view kNameColumn = "s_name";
constexpr std::string_view kInputDateColumn = "s_inputdate";
constexpr std::string_view kSingerColumns[] = {"sr_num", "sr_num2"};
constexpr std::string_view kLanguageColumn = "l_code";
constexpr std::string_view kSongTypeColumn = "st_code";

// One source table as the copy plan reads it.
struct PlannedRead {
  std::string table;
  std::string target_table;
  std::vector<std::string> columns;  // selected; column k fills target column k
  std::string filter;                // after " where "; may be empty
  std::vector<std::string> filter_columns;
  std::vector<std::string> order_columns;  // of every order the plan reads the table in
  std::vector<std::string> by_name;        // read by name besides
};

std::string FilterOf(std::string_view select) {
  select = WithoutOrderBy(select);
  constexpr std::string_view kWhere = " where ";
  for (size_t at = 0; at + kWhere.size() <= select.size(); ++at) {
    if (EqualsIgnoringAsciiCase(select.substr(at, kWhere.size()), kWhere)) {
      return std::string(select.substr(at + kWhere.size()));
    }
  }
  return {};
}

void AddOrderAndFilter(const SelectStatement& statement, PlannedRead* read) {
  for (const OrderKey& key : statement.order_by) read->order_columns.push_back(key.column.name);
  for (const ConditionNode& node : statement.where.nodes) {
    if (node.kind == ConditionNode::Kind::kColumn) read->filter_columns.push_back(node.text);
  }
}

std::vector<PlannedRead> PlannedReads() {
  std::vector<PlannedRead> reads;
  for (const LookupTableEntry& entry : LookupTables()) {
    PlannedRead read;
    read.table = entry.table_name;
    read.target_table = entry.target_table;
    for (std::string_view column : entry.columns) read.columns.emplace_back(column);
    read.filter = entry.filter;
    read.by_name.push_back(read.columns.at(1));  // the progress text
    AddOrderAndFilter(ParseSelectStatement(BuildSelectStatement(entry.table_name, entry.columns,
                                                                entry.order_by, entry.filter)),
                      &read);
    reads.push_back(std::move(read));
  }
  const SelectStatement songs = ParseSelectStatement(SongTables()[0].source_query);
  PlannedRead read;
  read.table = songs.table.name;
  read.target_table = SongTables()[0].target_table;
  for (const NameRef& column : songs.columns) read.columns.push_back(column.name);
  read.filter = FilterOf(SongTables()[0].source_query);
  read.by_name = {std::string(kCodeColumn), std::string(kNameColumn),
                  std::string(kInputDateColumn)};
  AddOrderAndFilter(songs, &read);
  for (const SongTableEntry& entry : SongTables().subspan(1)) {
    for (const OrderKey& key : ParseSelectStatement(entry.source_query).order_by) {
      read.order_columns.push_back(key.column.name);
    }
  }
  reads.push_back(std::move(read));
  return reads;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A row of a lookup table: its position in storage order, key and name.
struct LookupRow {
  int64_t position;
  std::string key;   // as the target stores it (TargetKeys)
  std::string code;  // as rendered
  std::string name;
};

// The codes a lookup table offers: all its rows, and the rows the plan copies.
struct LookupCodes {
  bool read = false;  // false when the table could not be read
  std::unordered_set<std::string> all;
  std::unordered_set<std::string> copied;
};

class Checker {
 public:
  explicit Checker(const CheckOptions& options)
      : options_(options), source_(options.source_path), reads_(PlannedReads()) {}

  CheckReport Run() {
    try {
      source_.database();
    } catch (const ConversionError& error) {
      Add(ProblemKind::kUnreadableSource, "", 0, "", "", MessageWithoutStatement(error));
      return Report();
    }
    for (int i = 0; i < static_cast<int>(reads_.size()); ++i) {
      if (i == kSongs) {
        CheckSongs(reads_[i]);
      } else {
        codes_[i] = CheckLookup(i, reads_[i]);
      }
    }
    // A source saved over meanwhile gives a report of neither version; the
    // run fails as a conversion would, in the same words.
    source_.CheckUnchanged();
    return Report();
  }

 private:
  // What CheckShape found of a table.
  struct Shape {
    std::vector<std::string> present;  // the selected columns that exist, in plan order
    int64_t rows = 0;
    bool filter_usable = true;  // the filter's columns exist (types are checked by Select)
    bool dates_usable = true;   // s_inputdate exists and can be read as a date-time
  };

  void Add(ProblemKind kind, std::string_view table, int64_t row, std::string_view column,
           std::string_view value, std::string detail) {
    by_kind_[static_cast<int>(kind)].push_back({kind, std::string(table), row, std::string(column),
                                                std::string(value), std::move(detail)});
  }

  CheckReport Report() {
    CheckReport report;
    for (auto& problems : by_kind_) {
      for (Problem& problem : problems) report.problems.push_back(std::move(problem));
    }
    return report;
  }

  std::optional<Shape> CheckShape(const PlannedRead& read) {
    std::unique_ptr<AccessTable> table;
    try {
      table = source_.database().OpenTable(read.table);
    } catch (const ConversionError& error) {
      Add(ProblemKind::kMissingTable, read.table, 0, "", "", MessageWithoutStatement(error));
      return std::nullopt;
    }
    const std::vector<ColumnInfo>& columns = table->columns();
    auto find = [&](std::string_view name) -> const ColumnInfo* {
      for (const ColumnInfo& column : columns) {
        if (EqualsIgnoringAsciiCase(column.name, name)) return &column;
      }
      return nullptr;
    };
    std::set<std::string> reported;  // missing columns, lower case
    auto require = [&](const std::string& name, const char* use) -> const ColumnInfo* {
      const ColumnInfo* column = find(name);
      std::string lower = name;
      for (char& c : lower) c = AsciiToLower(c);
      if (column == nullptr && reported.insert(lower).second) {
        Add(ProblemKind::kMissingColumn, table->name(), 0, name, "",
            std::string("the conversion ") + use);
      }
      return column;
    };

    Shape shape;
    shape.rows = table->row_count();
    for (const std::string& name : read.columns) {
      if (require(name, "copies it") != nullptr) shape.present.push_back(name);
    }
    for (const std::string& name : read.filter_columns) {
      if (require(name, ("keeps the rows where " + read.filter).c_str()) == nullptr) {
        shape.filter_usable = false;
      }
    }
    for (const std::string& name : read.order_columns) {
      const ColumnInfo* column = require(name, "orders the rows by it");
      if (column != nullptr && !IsSortable(column->type)) {
        Add(ProblemKind::kUnusableColumnType, table->name(), 0, column->name,
            ColumnTypeName(column->type),
            "the conversion orders the rows by it: Can't sort on Memo or OLE Object.");
      }
    }
    for (const std::string& name : read.by_name) {
      const ColumnInfo* column = require(name, "reads it by name");
      if (EqualsIgnoringAsciiCase(name, kInputDateColumn)) {
        shape.dates_usable = column != nullptr && ClassOf(column->type) != ValueClass::kOther;
        if (column != nullptr && !shape.dates_usable) {
          Add(ProblemKind::kUnusableColumnType, table->name(), 0, column->name,
              ColumnTypeName(column->type),
              "the conversion reads it as a date-time, which a column of this type cannot give");
        }
      }
    }
    return shape;
  }

  // "select <present> from <table>" and, when `filter` is not empty, " where <filter>".
  static std::string SelectText(const PlannedRead& read, const Shape& shape,
                                std::string_view filter) {
    std::string sql = "select ";
    for (size_t i = 0; i < shape.present.size(); ++i) {
      if (i > 0) sql += ',';
      sql += shape.present[i];
    }
    sql += " from " + read.table;
    if (!filter.empty()) sql += " where " + std::string(filter);
    return sql;
  }

  // Runs the plan's filter alone. Null when the filter cannot run, which is
  // reported: the conversion's select fails the same way.
  std::unique_ptr<Cursor> FilteredSelect(const PlannedRead& read, const Shape& shape) {
    if (!shape.filter_usable) return nullptr;
    try {
      return source_.ExecuteWithRows(SelectText(read, shape, read.filter));
    } catch (const ConversionError& error) {
      std::string columns;
      for (const std::string& column : read.filter_columns) {
        columns += (columns.empty() ? "" : ",") + column;
      }
      Add(ProblemKind::kUnusableColumnType, read.table, 0, columns, "",
          "the conversion keeps the rows where " + read.filter + ": " +
              MessageWithoutStatement(error));
      return nullptr;
    }
  }

  // Calls `visit` for each row of `cursor`, publishing progress as entry
  // `index`. A row that cannot be read ends the scan with one problem.
  void Scan(int index, const std::string& table, int64_t expected, Cursor& cursor,
            const std::function<void(int64_t position)>& visit) {
    ConversionProgress* counters = options_.counters;
    if (counters != nullptr) {
      counters->rows_done.store(0, std::memory_order_relaxed);
      counters->rows_expected.store(expected, std::memory_order_relaxed);
      counters->table_index.store(index, std::memory_order_relaxed);
    }
    int64_t rows = 0;
    try {
      while (cursor.Next()) {
        if (options_.cancel != nullptr && options_.cancel->load(std::memory_order_relaxed)) {
          throw CancelledError();
        }
        rows = cursor.StoragePosition();
        if (counters != nullptr) counters->rows_done.store(rows, std::memory_order_relaxed);
        visit(rows);
      }
    } catch (const CancelledError&) {
      throw;
    } catch (const ConversionError& error) {
      Add(ProblemKind::kUnreadableValue, table, rows + 1, "", "",
          std::string(MessageWithoutStatement(error)) + " (the rest of the table was not checked)");
    }
  }

  void Finished(int index, int64_t rows) {
    ConversionProgress* counters = options_.counters;
    if (counters == nullptr || index >= ConversionProgress::kMaxEntries) return;
    counters->finished_rows[index].store(rows, std::memory_order_relaxed);
    counters->tables_finished.store(index + 1, std::memory_order_release);
  }

  // Renders every column of the current row, reporting the ones that fail.
  void ReadAll(Cursor& cursor, const std::string& table, int64_t position) {
    for (int k = 0; k < cursor.ColumnCount(); ++k) {
      try {
        cursor.ColumnText(k);
      } catch (const ConversionError& error) {
        Add(ProblemKind::kUnreadableValue, table, position, cursor.ColumnName(k), "",
            MessageWithoutStatement(error));
      }
    }
  }

  static std::string_view TextOr(Cursor& cursor, int index) {
    if (index < 0) return {};
    try {
      return cursor.ColumnText(index);
    } catch (const ConversionError&) {
      return {};  // reported by ReadAll
    }
  }

  // Reports the groups of rows that share a non-empty key, ordered by their
  // first row, as `kind`.
  template <typename Row>
  void ReportShared(ProblemKind kind, const std::string& table, const std::string& column,
                    const std::string& name_column, const std::vector<Row>& rows) {
    std::unordered_map<std::string_view, std::vector<const Row*>> groups;
    std::vector<std::string_view> order;
    for (const Row& row : rows) {
      if (row.key.empty()) continue;
      auto& group = groups[row.key];
      if (group.empty()) order.push_back(row.key);
      group.push_back(&row);
    }
    for (std::string_view key : order) {
      const auto& group = groups[key];
      if (group.size() < 2) continue;
      for (const Row* row : group) {
        Add(kind, table, row->position, column, row->code,
            name_column + " " + Quoted(row->name) + ", " + std::to_string(group.size()) +
                " rows share the code");
      }
    }
  }

  LookupCodes CheckLookup(int index, const PlannedRead& read) {
    LookupCodes codes;
    std::optional<Shape> shape = CheckShape(read);
    if (!shape) {
      Finished(index, 0);
      return codes;
    }
    const bool has_key = !shape->present.empty() && shape->present[0] == read.columns[0];
    const bool has_name = shape->present.size() > 1 && shape->present[1] == read.columns[1];
    std::vector<LookupRow> rows;
    TargetKeys::ColumnId key_column =
        has_key ? keys_.Column(read.target_table, read.columns[0]) : 0;
    std::unique_ptr<Cursor> cursor;
    try {
      cursor = source_.ExecuteWithRows(SelectText(read, *shape, ""));
    } catch (const ConversionError& error) {
      Add(ProblemKind::kUnreadableValue, read.table, 0, "", "", MessageWithoutStatement(error));
      Finished(index, 0);
      return codes;
    }
    Scan(index, read.table, shape->rows, *cursor, [&](int64_t position) {
      ReadAll(*cursor, read.table, position);
      const std::string_view code = has_key ? TextOr(*cursor, 0) : std::string_view();
      rows.push_back({position, has_key ? keys_.Key(key_column, code) : std::string(),
                      std::string(code), std::string(has_name ? TextOr(*cursor, 1) : "")});
    });
    codes.read = has_key;
    for (const LookupRow& row : rows) codes.all.insert(row.key);

    // The rows the plan copies: those that pass the filter.
    std::vector<LookupRow> copied;
    if (read.filter.empty()) {
      copied = rows;
    } else if (std::unique_ptr<Cursor> filtered = FilteredSelect(read, *shape)) {
      std::unordered_set<int64_t> passing;
      Scan(index, read.table, shape->rows, *filtered,
           [&](int64_t position) { passing.insert(position); });
      for (const LookupRow& row : rows) {
        if (passing.count(row.position) != 0) copied.push_back(row);
      }
    } else {
      copied = rows;  // the conversion fails on the filter anyway
    }
    for (const LookupRow& row : copied) codes.copied.insert(row.key);
    if (has_key) {
      const ProblemKind kind = keys_.IsUnique(key_column) ? ProblemKind::kDuplicateCode
                                                          : ProblemKind::kDuplicateLookupCode;
      ReportShared(kind, read.table, read.columns[0], has_name ? read.columns[1] : "", copied);
    }
    Finished(index, static_cast<int64_t>(rows.size()));
    return codes;
  }

  void CheckSongs(const PlannedRead& read) {
    std::optional<Shape> shape = CheckShape(read);
    if (!shape) {
      Finished(kSongs, 0);
      return;
    }
    std::unique_ptr<Cursor> cursor = FilteredSelect(read, *shape);
    if (!cursor) {
      Finished(kSongs, 0);
      return;
    }
    const std::string& table = read.table;
    const std::string& target = read.target_table;
    const int code = FindColumn(*cursor, kCodeColumn);
    const int name = FindColumn(*cursor, kNameColumn);
    const int singer[2] = {FindColumn(*cursor, kSingerColumns[0]),
                           FindColumn(*cursor, kSingerColumns[1])};
    const int language = FindColumn(*cursor, kLanguageColumn);
    const int song_type = FindColumn(*cursor, kSongTypeColumn);
    const int date = FindColumn(*cursor, kInputDateColumn);
    auto column_of = [&](int index) {
      return index >= 0 ? keys_.Column(target, cursor->ColumnName(index)) : 0;
    };
    const TargetKeys::ColumnId code_key = column_of(code);
    const TargetKeys::ColumnId singer_key[2] = {column_of(singer[0]), column_of(singer[1])};
    const TargetKeys::ColumnId language_key = column_of(language);
    const TargetKeys::ColumnId song_type_key = column_of(song_type);

    struct SongRow {
      int64_t position;
      std::string key;
      std::string code;
      std::string name;
    };
    std::vector<SongRow> songs;
    int64_t used = 0;
    Scan(kSongs, table, shape->rows, *cursor, [&](int64_t position) {
      ++used;
      ReadAll(*cursor, table, position);
      const std::string_view code_text = TextOr(*cursor, code);
      const std::string_view name_text = TextOr(*cursor, name);
      if (code >= 0 && code_text.empty()) {
        Add(ProblemKind::kEmptySongCode, table, position, cursor->ColumnName(code), "",
            std::string(cursor->ColumnName(name >= 0 ? name : code)) + " " + Quoted(name_text));
      } else if (code >= 0) {
        songs.push_back({position, keys_.Key(code_key, code_text), std::string(code_text),
                         std::string(name_text)});
      }
      if (name >= 0 && name_text.empty()) {
        Add(ProblemKind::kEmptySongName, table, position, cursor->ColumnName(name), "",
            "code " + Quoted(code_text));
      }
      const std::string song = "song " + Quoted(code_text);
      for (int s = 0; s < 2; ++s) {
        const std::string_view text = TextOr(*cursor, singer[s]);
        if (singer[s] < 0 || text.empty() || !codes_[kSingers].read) continue;
        const std::string key = keys_.Key(singer_key[s], text);
        if (codes_[kSingers].all.count(key) == 0) {
          Add(ProblemKind::kUnknownSinger, table, position, cursor->ColumnName(singer[s]), text,
              song);
        } else if (codes_[kSingers].copied.count(key) == 0) {
          Add(ProblemKind::kHiddenSinger, table, position, cursor->ColumnName(singer[s]), text,
              song);
        }
      }
      CheckReference(ProblemKind::kUnknownLanguage, codes_[kLanguages], *cursor, language,
                     language_key, table, position, song);
      CheckReference(ProblemKind::kUnknownSongType, codes_[kSongTypes], *cursor, song_type,
                     song_type_key, table, position, song);
      if (date >= 0 && shape->dates_usable) {
        try {
          const double input_date = cursor->ColumnDateTimeByName(kInputDateColumn);
          if (input_date != 0 && input_date > options_.now) {
            Add(ProblemKind::kFutureInputDate, table, position, cursor->ColumnName(date),
                TextOr(*cursor, date), song);
          }
        } catch (const ConversionError& error) {
          Add(ProblemKind::kUnreadableValue, table, position, cursor->ColumnName(date),
              TextOr(*cursor, date), MessageWithoutStatement(error));
        }
      }
    });
    if (code >= 0) {
      ReportShared(ProblemKind::kDuplicateCode, table, cursor->ColumnName(code),
                   name >= 0 ? cursor->ColumnName(name) : "", songs);
    }
    Finished(kSongs, used);
  }

  void CheckReference(ProblemKind kind, const LookupCodes& codes, Cursor& cursor, int index,
                      TargetKeys::ColumnId key_column, const std::string& table, int64_t position,
                      const std::string& detail) {
    if (index < 0 || !codes.read) return;
    const std::string_view text = TextOr(cursor, index);
    if (text.empty()) return;
    // The target keeps every row of these tables (they have no filter).
    if (codes.copied.count(keys_.Key(key_column, text)) == 0) {
      Add(kind, table, position, cursor.ColumnName(index), text, detail);
    }
  }

  const CheckOptions& options_;
  SourceDatabase source_;
  std::vector<PlannedRead> reads_;
  TargetKeys keys_;
  LookupCodes codes_[kSongs];
  std::vector<Problem> by_kind_[kProblemKindCount];
};

}  // namespace

std::vector<std::string> CheckedTables() {
  std::vector<std::string> names;
  for (const PlannedRead& read : PlannedReads()) names.push_back(read.table);
  return names;
}

CheckReport CheckSource(const CheckOptions& options) { return Checker(options).Run(); }

}  // namespace ktvcat
