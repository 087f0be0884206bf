// An Access database (.mdb) opened with libmdb, and row-by-row reading of its tables.
//
// AccessDatabase owns the libmdb handle (RAII). Opening checks the file before
// libmdb parses it, so that missing, unreadable, truncated, foreign,
// password-protected and encrypted files fail with a ConversionError that names
// the file and the reason, never with a crash.

#ifndef KTVCAT_CONVERSION_ACCESS_ACCESS_DATABASE_H_
#define KTVCAT_CONVERSION_ACCESS_ACCESS_DATABASE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/access/file_header.h"
#include "conversion/access/value.h"

namespace ktvcat {

class AccessTable;

// A table whose definition records another row count than a full read
// found, where nothing else disagreed with the read: the count is a
// statistic that programs writing through the database engine leave stale
// (Access's Compact and Repair updates it), and the read went on.
struct StaleTableCount {
  std::string table;
  int64_t recorded = 0;
  int64_t found = 0;
};

class AccessDatabase {
 public:
  // Opens the file at `path` as it stands. Throws ConversionError when it cannot
  // be read as an Access database; the message names the path and the reason
  // ("the database is password-protected", "not an Access database", ...).
  explicit AccessDatabase(const std::string& path);
  ~AccessDatabase();
  AccessDatabase(const AccessDatabase&) = delete;
  AccessDatabase& operator=(const AccessDatabase&) = delete;

  const std::string& path() const;
  AccessFormat format() const;
  // The database's text sort order as a Windows LCID (1033 General, 2052 Chinese PRC, ...).
  uint32_t sort_order_lcid() const;
  // The version of that sort order (0 legacy General, 1 Access 2010 General).
  uint8_t sort_order_version() const;

  // "" while the file at path() is the one that was opened, unchanged (same
  // file, size, modification and status change times); otherwise what
  // changed, e.g. "another file took its place", "it was modified".
  std::string ChangeSinceOpened() const;

  // The stale row counts that full reads of its tables found so far, each
  // table once, in the order found.
  std::vector<StaleTableCount> StaleRowCounts() const;

  // The names of the user tables (no system tables), in catalogue order.
  std::vector<std::string> TableNames() const;

  // Opens a user table by name, ignoring the case of ASCII letters only; the
  // first match wins. Throws ConversionError naming the table and the file when
  // there is none. The table must not outlive this database.
  std::unique_ptr<AccessTable> OpenTable(std::string_view name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class AccessTable {
 public:
  virtual ~AccessTable() = default;

  // The table's name as the catalogue spells it.
  virtual const std::string& name() const = 0;
  // The columns in their defined order (deleted columns are not listed).
  virtual const std::vector<ColumnInfo>& columns() const = 0;
  // The number of rows the table definition records. A read to the end
  // (ReadRow returning false) that finds another number fails when an
  // independent count (the table's pages, its indexes) disagrees with the
  // read too; otherwise the count is stale and the database records it
  // (AccessDatabase::StaleRowCounts).
  virtual int64_t row_count() const = 0;

  // Reads the next row in storage order, decoding only the columns whose
  // indexes (into columns()) are listed in `wanted`: (*values)[k] receives
  // column wanted[k]. Returns false after the last row. The views inside the
  // values stay valid until the next call. Throws ConversionError (with table,
  // row and column) when a stored value cannot be read, and (with table and
  // page and row) when libmdb passed over a row it cannot decode, when a row
  // or a moved row's pointer is damaged, or when at the end the rows read
  // differ in number from row_count() and from an independent count.
  virtual bool ReadRow(std::span<const int> wanted, std::vector<Value>* values) = 0;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_ACCESS_DATABASE_H_
