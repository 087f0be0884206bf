// The target side of the copiers: one SQLite connection with RAII ownership of
// the connection and of its prepared statements.
//
// The file is opened (read-write, created when missing) by the first statement,
// not by the constructor. Values are bound as the copiers need them: text as
// UTF-8, an empty text as NULL (never ''), integers as 64-bit. Every failure
// throws ConversionError carrying SQLite's own text, e.g.
// "UNIQUE constraint failed: Ok_Song.S_Code"; callers add the table and row.

#ifndef KTVCAT_CONVERSION_SQLITE_SQLITE_DATABASE_H_
#define KTVCAT_CONVERSION_SQLITE_SQLITE_DATABASE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ktvcat {

// How the connection treats the file while it is written. Neither mode changes
// anything stored in the file: the header, schema and pages are those that
// SQLite's defaults give.
enum class SqliteWriteMode {
  // The engine's defaults: rollback journal, synchronous writes.
  kDefaults,
  // For a private file that nobody else reads until it is finished and
  // synced by the caller: no journal, no syncs, a larger page cache.
  kPrivateFile,
  // An existing file, opened for reading only; nothing is ever written.
  kReadOnly,
};

// The longest file path, in bytes with its terminating 0, that SQLite's
// default VFS accepts. Like every SQLite call of the job it goes through this
// unit, which sets SQLite's process-wide options before SQLite initialises.
size_t SqliteLongestPathname();

// The failure of a statement that would have broken a UNIQUE or PRIMARY KEY
// constraint; what() is SQLite's text ("UNIQUE constraint failed: T.C").
class UniqueConstraintError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// One prepared statement. Must not outlive the SqliteDatabase that made it.
// The type of a stored value, as SQLite's fundamental datatypes (the same
// numbers as SQLITE_INTEGER ... SQLITE_NULL, so that callers need not include
// SQLite's header).
enum class SqliteType { kInteger = 1, kFloat = 2, kText = 3, kBlob = 4, kNull = 5 };

class SqliteStatement {
 public:
  SqliteStatement(SqliteStatement&&) noexcept = default;
  SqliteStatement& operator=(SqliteStatement&&) noexcept = default;

  // Binds parameter `index` (1-based). An empty text binds NULL. The text is
  // not copied: it must stay valid and unchanged until Run() returns.
  void BindText(int index, std::string_view text);
  void BindInt64(int index, int64_t value);
  // Binds `text` as BindText does; but when the parameter goes into a column
  // of INTEGER affinity (`integer_affinity`) and `text` is the decimal text
  // of an integer (integer_text.h), binds that integer, which the column
  // stores as it stores the text: the same value, without SQLite's
  // conversion of the text.
  void BindColumnText(int index, std::string_view text, bool integer_affinity);

  // Runs the statement to completion, discarding any rows, and resets it for
  // the next use (bindings are kept). Throws with SQLite's message;
  // UniqueConstraintError when a UNIQUE or PRIMARY KEY constraint refused it;
  // CancelledError when the connection's cancel flag stopped it.
  void Run();

  // Steps to the next result row: true when there is one, false when the
  // statement is done (it is then reset for the next use, bindings kept).
  // Throws as Run().
  bool Step();

  // The current row's column `index` (0-based), after Step() returned true:
  // its SQLite type and its value. The text view stays valid until the next
  // Step(); an integer or float reads as SQLite writes it as text.
  SqliteType ColumnType(int index) const;
  std::string_view ColumnText(int index) const;
  int64_t ColumnInt64(int index) const;
  double ColumnDouble(int index) const;

  // The result columns, known from the compiled statement without running it.
  int ColumnCount() const;
  std::string ColumnName(int index) const;

 private:
  friend class SqliteDatabase;
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  SqliteStatement(sqlite3* connection, sqlite3_stmt* statement);
  [[noreturn]] void ThrowLastError() const;
  [[noreturn]] void ThrowStepError();

  sqlite3* connection_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// One connection, used from one thread at a time (SQLite's own locking of the
// connection is switched off).
class SqliteDatabase {
 public:
  // Remembers `path` (UTF-8); touches no file.
  explicit SqliteDatabase(std::string path, SqliteWriteMode mode = SqliteWriteMode::kDefaults);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  const std::string& path() const { return path_; }
  bool is_open() const { return connection_ != nullptr; }

  // Compiles `sql`, opening the file first if needed. Throws ConversionError
  // when the file cannot be opened ("cannot open the SQLite database <path>:
  // <cause>") or the statement does not compile.
  SqliteStatement Prepare(std::string_view sql);

  // Runs `sql` without values and without result.
  void Execute(std::string_view sql);

  // The names of the result columns of the query `sql`, as the target reports
  // them, without running it (e.g. "select * from ok_song" on a new table).
  std::vector<std::string> ResultColumnNames(std::string_view sql);

  // "BEGIN TRANSACTION;" and "COMMIT TRANSACTION;".
  void BeginTransaction();
  void CommitTransaction();

  // From now on, a statement that runs while `*cancel` is set stops within a
  // few thousand of SQLite's steps and throws CancelledError, so that a long
  // statement (an index built, a table transferred) ends promptly on a
  // cancel. Null takes the flag away. `cancel` must outlive the connection.
  void StopWhen(const std::atomic<bool>* cancel);

  // Lets statements of this connection change the rows of sqlite_schema
  // (SQLite's writable_schema, with its defensive mode off), or takes that
  // away again and reloads the schema from the file. Opens the file first if
  // needed. Throws ConversionError when SQLite refuses.
  void SetSchemaWritable(bool writable);

  // Closes the connection; every statement must have been destroyed. Throws
  // when SQLite reports a failure. The destructor closes quietly.
  void Close();

 private:
  void Open();

  std::string path_;
  SqliteWriteMode mode_;
  sqlite3* connection_ = nullptr;
  const std::atomic<bool>* cancel_ = nullptr;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_SQLITE_SQLITE_DATABASE_H_
