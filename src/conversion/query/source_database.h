// The source side of the copiers: an Access file and the select statements run on it.
//
// Creating a SourceDatabase opens nothing; the file is opened, once, by the
// first ExecuteWithRows. Statements run with Access (Jet) semantics over
// libmdb: the select subset of query/select_statement.h, filters, and
// ordering by the database's sort order.

#ifndef KTVCAT_CONVERSION_QUERY_SOURCE_DATABASE_H_
#define KTVCAT_CONVERSION_QUERY_SOURCE_DATABASE_H_

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "conversion/query/cursor.h"

namespace ktvcat {

class AccessDatabase;
class Collation;
class SortedRows;

class SourceDatabase {
 public:
  // `path` names the .mdb file as it stands: no trimming, no quoting.
  explicit SourceDatabase(std::string path);
  ~SourceDatabase();
  SourceDatabase(const SourceDatabase&) = delete;
  SourceDatabase& operator=(const SourceDatabase&) = delete;

  const std::string& path() const { return path_; }

  // Runs a select statement and returns a cursor before its first row. Trailing
  // characters with codes 1 to 32 and trailing ';' are removed first. Opens the
  // file at the first call. Throws ConversionError for a file that cannot be
  // opened, a statement that does not parse (quoting it, with the position), an
  // unknown table or column (naming it and the file), or a comparison of
  // mismatched types. The cursor must not outlive this object. `cancelled`
  // stops the select with CancelledError as ExecuteSelect describes.
  std::unique_ptr<Cursor> ExecuteWithRows(std::string_view sql,
                                          std::function<bool()> cancelled = {});

  // Reads the rows of several sorted selects with one read of their table
  // (sorted_rows.h): `sqls` must select the same rows in different orders,
  // else std::invalid_argument is thrown before anything is read. Errors as
  // ExecuteWithRows gives them for the first statement; an error of a later
  // statement's ORDER BY comes when its order is sorted.
  std::shared_ptr<SortedRows> ReadSortedRows(std::span<const std::string_view> sqls,
                                             std::function<bool()> cancelled = {});

  // Throws ConversionError saying that the source changed during the run when
  // the file at path() is no longer the one that was opened, unchanged (see
  // AccessDatabase::ChangeSinceOpened). Rows read from a file that is saved
  // over meanwhile may mix two versions of it. Does nothing before the file
  // is opened.
  void CheckUnchanged() const;

  // The opened database, opening it first if needed (for inspection).
  AccessDatabase& database();

 private:
  std::string path_;
  std::unique_ptr<AccessDatabase> database_;
  std::unique_ptr<Collation> collation_;  // the database's text order, made when it opens
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_SOURCE_DATABASE_H_
