/*
 * Runs select statements on an Access file that is opened at first need. Both ways of running a
 * select trim and parse the SQL, open the statement's table through database(), and hand it with
 * the collation to ExecuteSelect or SortedRows::Read. The database and its collation are made
 * together, so collation_ may be dereferenced only after database() has returned.
 */
#include "conversion/query/source_database.h"

#include <stdexcept>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/base/error.h"
#include "conversion/query/collation.h"
#include "conversion/query/execute_select.h"
#include "conversion/query/select_statement.h"
#include "conversion/query/sorted_rows.h"

namespace ktvcat {
namespace {

// Drops trailing control characters, blanks and ';', as the provider does.
std::string_view TrimStatement(std::string_view sql) {
  while (!sql.empty()) {
    const auto last = static_cast<unsigned char>(sql.back());
    // Blanks and semicolons may be mixed: "x ; ;" followed by a newline becomes "x". A zero byte
    // is outside the range and ends the trimming.
    if ((last >= 1 && last <= 32) || last == ';') {
      sql.remove_suffix(1);
    } else {
      break;
    }
  }
  return sql;
}

}  // namespace

SourceDatabase::SourceDatabase(std::string path) : path_(std::move(path)) {}

SourceDatabase::~SourceDatabase() = default;

AccessDatabase& SourceDatabase::database() {
  if (!database_) {
    // Held locally until the collation is built: if either step throws, database_ stays null and
    // the next call starts afresh. A non-null database_ therefore implies a collation.
    auto database = std::make_unique<AccessDatabase>(path_);
    collation_ =
        std::make_unique<Collation>(SortOrder{.lcid = database->sort_order_lcid(),
                                              .version = database->sort_order_version(),
                                              .jet3 = database->format() == AccessFormat::kJet3});
    database_ = std::move(database);
  }
  return *database_;
}

void SourceDatabase::CheckUnchanged() const {
  if (!database_) return;
  const std::string change = database_->ChangeSinceOpened();
  if (change.empty()) return;
  throw ConversionError("the source database \"" + path_ + "\" changed during the run (" + change +
                            "), so what was read may mix two versions of it; run again once it is "
                            "no longer being written",
                        ErrorKind::kSourceChanged);
}

std::unique_ptr<Cursor> SourceDatabase::ExecuteWithRows(std::string_view sql,
                                                        std::function<bool()> cancelled) {
  // Opening comes before parsing, so a file that cannot be opened is reported ahead of a syntax
  // error.
  AccessDatabase& database = this->database();
  const SelectStatement statement = ParseSelectStatement(TrimStatement(sql));
  return ExecuteSelect(statement, database.OpenTable(statement.table.name), *collation_, path_,
                       std::move(cancelled));
}

std::shared_ptr<SortedRows> SourceDatabase::ReadSortedRows(std::span<const std::string_view> sqls,
                                                           std::function<bool()> cancelled) {
  std::vector<SelectStatement> statements;
  for (std::string_view sql : sqls) statements.push_back(ParseSelectStatement(TrimStatement(sql)));
  if (statements.empty()) throw std::invalid_argument("ReadSortedRows needs a statement");
  // The first statement is checked as well, since it too needs an ORDER BY. This all happens
  // before database(), so rejected arguments never open the file.
  for (const SelectStatement& statement : statements) {
    if (statement.order_by.empty() || !SelectSameRows(statement, statements.front())) {
      throw std::invalid_argument("not the same rows in different orders: " + statement.text);
    }
  }
  AccessDatabase& database = this->database();
  return SortedRows::Read(statements, database.OpenTable(statements.front().table.name),
                          *collation_, path_, cancelled);
}

}  // namespace ktvcat
