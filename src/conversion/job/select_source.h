// What the copiers read from: something that runs a select statement and
// hands back a forward cursor over its rows. One select runs at a time; the
// thread that runs it also reads its cursor and destroys it. The job adapts its SourceDatabase
// to it; tests may give a table of rows of their own.

#ifndef KTVCAT_CONVERSION_JOB_SELECT_SOURCE_H_
#define KTVCAT_CONVERSION_JOB_SELECT_SOURCE_H_

#include <functional>
#include <memory>
#include <string_view>

#include "conversion/query/cursor.h"

namespace ktvcat {

class SelectSource {
 public:
  virtual ~SelectSource() = default;

  // Runs `sql` and returns a cursor before its first row; the cursor must not
  // outlive this object. Throws ConversionError when the statement cannot run.
  virtual std::unique_ptr<Cursor> ExecuteWithRows(std::string_view sql) = 0;

  // The same, on a thread of the caller's choosing, asking `cancelled` now and
  // then while the select reads and sorts and stopping with CancelledError when
  // it answers true. A source that cannot stop early just runs the select.
  virtual std::unique_ptr<Cursor> ExecuteCancellable(std::string_view sql,
                                                     std::function<bool()> cancelled) {
    static_cast<void>(cancelled);
    return ExecuteWithRows(sql);
  }
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_SELECT_SOURCE_H_
