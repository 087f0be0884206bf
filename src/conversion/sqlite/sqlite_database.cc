#include "conversion/sqlite/sqlite_database.h"

#include <sqlite3.h>

#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "conversion/base/error.h"
#include "conversion/platform/system_error.h"

namespace ktvcat {
namespace {

// Connection-only settings for a private file: nothing of these is stored in
// the file. (WAL would be: it changes the header, so it is not used.)
constexpr const char* kPrivateFileSettings =
    "PRAGMA journal_mode=OFF;"
    "PRAGMA synchronous=OFF;"
    "PRAGMA cache_size=-65536;";

// Connection-only settings for reading a finished file: a larger page cache,
// for reading in the order of an index (at random places of the file).
constexpr const char* kReadOnlySettings = "PRAGMA cache_size=-65536;";

// Process-wide settings, made before SQLite initialises itself (any call that
// initialises it, sqlite3_vfs_find included, must come after this): no memory
// statistics, which would take a global mutex on every allocation and free
// (ktvcat asks SQLite for none, and sets no heap limit). When something else
// in the process has initialised SQLite already, sqlite3_config refuses and
// the defaults stay, which is only slower.
void ConfigureSqliteOnce() {
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  static_cast<void>(configured);
}

// How many of SQLite's virtual-machine steps pass between two looks at the
// cancel flag: a few microseconds' work, so that the look costs nothing.
constexpr int kStepsBetweenCancelChecks = 4096;

int IsCancelled(void* flag) {
  return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

// SQLite out of memory is the process's memory running out (under a limit
// such as ulimit -v): raised as std::bad_alloc, as any other allocation that
// fails, so that the message names the limit instead of SQLite's "out of memory".
void ThrowIfOutOfMemory(int code) {
  if ((code & 0xff) == SQLITE_NOMEM) throw std::bad_alloc();
}

// SQLite's message, with the operating system's reason when a read or write
// failed ("disk I/O error (No space left on device)"). Not for a failed open:
// SQLite retries it read-only, so the last reason would mislead.
std::string ErrorTextWithSystemCause(sqlite3* connection) {
  std::string text = sqlite3_errmsg(connection);
  switch (sqlite3_errcode(connection) & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      if (const int system_errno = sqlite3_system_errno(connection); system_errno != 0) {
        text += " (" + platform::SystemError(system_errno).message() + ")";
      }
      break;
    default:
      break;
  }
  return text;
}

// What a failed step or open means for the user. The catalogue's keys are
// codes; the copier of the song tables words its own as kDuplicateSongCode.
ErrorKind KindOfFailure(sqlite3* connection) {
  const int extended = sqlite3_extended_errcode(connection);
  if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) {
    return ErrorKind::kDuplicateCode;
  }
  const std::error_code system_error = platform::SystemError(sqlite3_system_errno(connection));
  switch (sqlite3_errcode(connection) & 0xff) {
    case SQLITE_FULL:
      return ErrorKind::kDiskFull;
    case SQLITE_IOERR:
      return KindOfSystemError(system_error);
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return platform::IsDiskFull(system_error) ? ErrorKind::kDiskFull
                                                : ErrorKind::kTargetFolderNotWritable;
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace

void SqliteStatement::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

SqliteStatement::SqliteStatement(sqlite3* connection, sqlite3_stmt* statement)
    : connection_(connection), statement_(statement) {}

void SqliteStatement::ThrowLastError() const {
  ThrowIfOutOfMemory(sqlite3_errcode(connection_));
  throw ConversionError(sqlite3_errmsg(connection_), KindOfFailure(connection_));
}

void SqliteStatement::BindText(int index, std::string_view text) {
  const int rc = text.empty() ? sqlite3_bind_null(statement_.get(), index)
                              : sqlite3_bind_text64(statement_.get(), index, text.data(),
                                                    text.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (rc != SQLITE_OK) ThrowLastError();
}

void SqliteStatement::BindInt64(int index, int64_t value) {
  if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) ThrowLastError();
}

void SqliteStatement::ThrowStepError() {
  if ((sqlite3_errcode(connection_) & 0xff) == SQLITE_INTERRUPT) {
    sqlite3_reset(statement_.get());
    throw CancelledError();  // only StopWhen's flag interrupts a connection
  }
  std::string message = ErrorTextWithSystemCause(connection_);
  const ErrorKind kind = KindOfFailure(connection_);
  const int code = sqlite3_extended_errcode(connection_);
  sqlite3_reset(statement_.get());
  ThrowIfOutOfMemory(code);
  if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY) {
    throw UniqueConstraintError(message, kind);
  }
  throw ConversionError(message, kind);
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

bool SqliteStatement::Step() {
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) ThrowStepError();
  sqlite3_reset(statement_.get());
  return false;
}

int SqliteStatement::ColumnType(int index) const {
  return sqlite3_column_type(statement_.get(), index);
}

std::string_view SqliteStatement::ColumnText(int index) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), index));
  if (text == nullptr) return {};
  return {text, static_cast<size_t>(sqlite3_column_bytes(statement_.get(), index))};
}

int64_t SqliteStatement::ColumnInt64(int index) const {
  return sqlite3_column_int64(statement_.get(), index);
}

double SqliteStatement::ColumnDouble(int index) const {
  return sqlite3_column_double(statement_.get(), index);
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(statement_.get()); }

std::string SqliteStatement::ColumnName(int index) const {
  const char* name = sqlite3_column_name(statement_.get(), index);
  if (name == nullptr) throw ConversionError("out of memory reading a column name");
  return name;
}

size_t SqliteLongestPathname() {
  ConfigureSqliteOnce();
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  return vfs != nullptr ? static_cast<size_t>(vfs->mxPathname) : 512;
}

SqliteDatabase::SqliteDatabase(std::string path, SqliteWriteMode mode)
    : path_(std::move(path)), mode_(mode) {}

SqliteDatabase::~SqliteDatabase() {
  if (connection_ != nullptr) sqlite3_close_v2(connection_);
}

void SqliteDatabase::Open() {
  ConfigureSqliteOnce();
  sqlite3* connection = nullptr;
  const int flags = mode_ == SqliteWriteMode::kReadOnly
                        ? SQLITE_OPEN_READONLY
                        : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  const int rc = sqlite3_open_v2(path_.c_str(), &connection, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    if ((rc & 0xff) == SQLITE_NOMEM) {
      sqlite3_close_v2(connection);
      throw std::bad_alloc();
    }
    std::string cause =
        connection != nullptr ? ErrorTextWithSystemCause(connection) : sqlite3_errstr(rc);
    const ErrorKind kind =
        connection != nullptr ? KindOfFailure(connection) : ErrorKind::kTargetFolderNotWritable;
    sqlite3_close_v2(connection);
    throw ConversionError("cannot open the SQLite database " + path_ + ": " + cause, kind);
  }
  connection_ = connection;
  const char* settings = mode_ == SqliteWriteMode::kPrivateFile ? kPrivateFileSettings
                         : mode_ == SqliteWriteMode::kReadOnly  ? kReadOnlySettings
                                                                : nullptr;
  if (settings != nullptr) {
    char* error = nullptr;
    if (sqlite3_exec(connection_, settings, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string cause = error != nullptr ? error : sqlite3_errmsg(connection_);
      sqlite3_free(error);
      ThrowIfOutOfMemory(sqlite3_errcode(connection_));
      throw ConversionError("cannot set up the SQLite database " + path_ + ": " + cause,
                            KindOfFailure(connection_));
    }
  }
  StopWhen(cancel_);
}

SqliteStatement SqliteDatabase::Prepare(std::string_view sql) {
  if (connection_ == nullptr) Open();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(connection_, sql.data(), static_cast<int>(sql.size()), &statement,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    ThrowIfOutOfMemory(sqlite3_errcode(connection_));
    if ((sqlite3_errcode(connection_) & 0xff) == SQLITE_INTERRUPT) throw CancelledError();
    throw ConversionError(sqlite3_errmsg(connection_), KindOfFailure(connection_));
  }
  if (statement == nullptr) throw ConversionError("empty SQL statement");
  return SqliteStatement(connection_, statement);
}

void SqliteDatabase::Execute(std::string_view sql) { Prepare(sql).Run(); }

std::vector<std::string> SqliteDatabase::ResultColumnNames(std::string_view sql) {
  SqliteStatement statement = Prepare(sql);
  std::vector<std::string> names;
  const int count = statement.ColumnCount();
  names.reserve(count);
  for (int i = 0; i < count; ++i) names.push_back(statement.ColumnName(i));
  return names;
}

void SqliteDatabase::BeginTransaction() { Execute("BEGIN TRANSACTION;"); }

void SqliteDatabase::CommitTransaction() { Execute("COMMIT TRANSACTION;"); }

void SqliteDatabase::StopWhen(const std::atomic<bool>* cancel) {
  cancel_ = cancel;
  if (connection_ == nullptr) return;
  if (cancel_ == nullptr) {
    sqlite3_progress_handler(connection_, 0, nullptr, nullptr);
  } else {
    // SQLite's interface takes a mutable pointer; IsCancelled only reads.
    sqlite3_progress_handler(connection_, kStepsBetweenCancelChecks, IsCancelled,
                             const_cast<std::atomic<bool>*>(cancel_));
  }
}

void SqliteDatabase::SetSchemaWritable(bool writable) {
  if (connection_ == nullptr) Open();
  int defensive = -1;
  int schema_writable = -1;
  if (sqlite3_db_config(connection_, SQLITE_DBCONFIG_DEFENSIVE, writable ? 0 : -1, &defensive) !=
          SQLITE_OK ||
      sqlite3_db_config(connection_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, writable ? 1 : 0,
                        &schema_writable) != SQLITE_OK ||
      (writable && (defensive != 0 || schema_writable != 1))) {
    throw ConversionError("this SQLite library does not let " + path_ +
                          "'s schema be written: " + sqlite3_errmsg(connection_));
  }
  // Documented to reload the schema, so that statements see what was written.
  if (!writable) Execute("PRAGMA writable_schema=RESET");
}

void SqliteDatabase::Close() {
  if (connection_ == nullptr) return;
  sqlite3* connection = std::exchange(connection_, nullptr);
  if (sqlite3_close(connection) != SQLITE_OK) {
    std::string cause = sqlite3_errmsg(connection);
    const ErrorKind kind = KindOfFailure(connection);
    sqlite3_close_v2(connection);
    throw ConversionError("cannot close the SQLite database " + path_ + ": " + cause, kind);
  }
}

}  // namespace ktvcat
