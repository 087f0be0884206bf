// Reading a produced SQLite file back in tests: every row of a query as
// "typeof:value" cells, so that a check sees both the stored value and its type.

#ifndef KTVCAT_TESTS_CONVERSION_JOB_SQLITE_READER_H_
#define KTVCAT_TESTS_CONVERSION_JOB_SQLITE_READER_H_

#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace ktvcat::testing {

using Rows = std::vector<std::vector<std::string>>;

// Runs `sql` on the file at `path` (read-only) and returns each cell as
// "integer:12", "text:abc", "null:" and so on.
inline Rows QueryTyped(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error("open " + path + ": " + message);
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(sql + ": " + message);
  }
  Rows rows;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      std::string cell;
      switch (sqlite3_column_type(statement, i)) {
        case SQLITE_INTEGER:
          cell = "integer:";
          break;
        case SQLITE_FLOAT:
          cell = "real:";
          break;
        case SQLITE_TEXT:
          cell = "text:";
          break;
        case SQLITE_BLOB:
          cell = "blob:";
          break;
        default:
          cell = "null:";
          break;
      }
      const unsigned char* text = sqlite3_column_text(statement, i);
      if (text != nullptr) cell += reinterpret_cast<const char*>(text);
      row.push_back(cell);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ktvcat::testing

#endif  // KTVCAT_TESTS_CONVERSION_JOB_SQLITE_READER_H_
