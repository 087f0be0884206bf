// How the target stores a value that the copiers bind as text, as a key: two
// texts get the same key exactly when the target keeps them as the same value,
// so that a UNIQUE constraint would refuse the second and a join would match
// them. The column's type affinity decides: "01" and "1" are both the integer
// 1 in a smallint column, but two different texts in a varchar column.
//
// The copy plan's six tables are created in a private in-memory database and
// each text is bound into the named column and read back once (then cached),
// so the rules are SQLite's own. Columns that keep any text as text need no
// round trip: their key is the text itself.

#ifndef KTVCAT_CONVERSION_JOB_TARGET_KEY_H_
#define KTVCAT_CONVERSION_JOB_TARGET_KEY_H_

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

class TargetKeys {
 public:
  TargetKeys();

  // Column `column` of the plan's target table `table` (names as the create
  // statements spell them, ignoring ASCII case), for Key(). Throws
  // ConversionError for an unknown table or column.
  using ColumnId = int;
  ColumnId Column(std::string_view table, std::string_view column);

  // The key of `text` bound into `column`. An empty text, which the copiers
  // bind as NULL, gives an empty key; every other text a non-empty one.
  std::string Key(ColumnId column, std::string_view text);
  std::string Key(std::string_view table, std::string_view column, std::string_view text) {
    return Key(Column(table, column), text);
  }

  // True when the target refuses a second row with the same value in `column`
  // (a UNIQUE or PRIMARY KEY constraint on it alone).
  bool IsUnique(ColumnId column);

 private:
  struct TargetColumn {
    std::string table;
    std::string column;
    bool keeps_text = false;
    std::unordered_map<std::string, std::string> cache;
  };
  std::string RoundTrip(const TargetColumn& column, std::string_view text);

  SqliteDatabase memory_;
  std::vector<TargetColumn> columns_;
  std::map<std::string, ColumnId> ids_;  // by "table.column" in lower case
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_TARGET_KEY_H_
