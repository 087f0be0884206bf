/*
 * Turns the result of a SQL query into rows of text, so that stored data can be compared as plain
 * strings. QueryTyped opens a connection for each call and does the reading; the other two
 * functions build their SQL and reshape its rows. The connection and the statement belong to
 * unique_ptrs, so a throw partway through still releases them.
 */
#include "sqlite_reader.h"

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace ktvcat::test_support {
namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

const char* TypePrefix(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "integer:";
    case SQLITE_FLOAT:
      return "real:";
    case SQLITE_TEXT:
      return "text:";
    case SQLITE_BLOB:
      return "blob:";
    default:
      return "null:";
  }
}

}  // namespace

Rows QueryTyped(const std::string& path, const std::string& sql) {
  sqlite3* raw_db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &raw_db, SQLITE_OPEN_READONLY, nullptr);
  // Taken over before the status check because SQLite usually hands back a handle even when
  // opening fails, and it must be closed. It is null when memory ran out, which is why the message
  // can come from sqlite3_errstr.
  std::unique_ptr<sqlite3, CloseDatabase> db(raw_db);
  if (opened != SQLITE_OK) {
    throw std::runtime_error("cannot open " + path + ": " +
                             (db ? sqlite3_errmsg(db.get()) : sqlite3_errstr(opened)));
  }
  sqlite3_stmt* raw_statement = nullptr;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw_statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(path + ": " + sql + ": " + sqlite3_errmsg(db.get()));
  }
  // Declared after db and so destroyed before it: sqlite3_close refuses to close a connection that
  // still has statements.
  std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw_statement);
  Rows rows;
  int step;
  while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
      // The type has to be read before sqlite3_column_text, which may convert the value. An
      // integer 12 gives "integer:12"; a NULL has no text and stays "null:".
      std::string cell = TypePrefix(sqlite3_column_type(statement.get(), i));
      const unsigned char* text = sqlite3_column_text(statement.get(), i);
      if (text != nullptr) cell += reinterpret_cast<const char*>(text);
      row.push_back(std::move(cell));
    }
    rows.push_back(std::move(row));
  }
  // The loop also stops on an error, in which case the rows gathered so far are dropped.
  if (step != SQLITE_DONE) {
    throw std::runtime_error(path + ": " + sql + ": " + sqlite3_errmsg(db.get()));
  }
  return rows;
}

int64_t CountRows(const std::string& path, const std::string& table) {
  const Rows rows = QueryTyped(path, "select count(*) from \"" + table + "\"");
  // Cuts the eight characters of the prefix, so "integer:42" is parsed as 42.
  return std::stoll(rows.at(0).at(0).substr(std::string("integer:").size()));
}

Rows CatalogueContent(const std::string& path) {
  Rows content = QueryTyped(path, "select type, name, tbl_name, sql from sqlite_master");
  for (const char* table :
       {"OK_LANGUAGE", "OK_SONGER", "OK_SONGERTYPE", "OK_SONGTYPE", "Ok_Song", "Ok_Song_Hot"}) {
    // A row with the bare table name marks where its rows begin, even when the table is empty.
    content.push_back({table});
    for (auto& row : QueryTyped(path, std::string("select rowid, * from ") + table)) {
      content.push_back(std::move(row));
    }
  }
  return content;
}

}  // namespace ktvcat::test_support
