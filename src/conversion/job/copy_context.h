// What the copier shares with its row loop and reading thread: the job's side channels (progress
// messages, live counters, the cancel flag, the clock) and the handling of one table's transaction
// and of the position that failure messages name.

#ifndef KTVCAT_CONVERSION_JOB_COPY_CONTEXT_H_
#define KTVCAT_CONVERSION_JOB_COPY_CONTEXT_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "conversion/base/error.h"
#include "conversion/job/conversion_progress.h"
#include "conversion/job/progress_channel.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

struct CopyContext {
  ProgressChannel* progress = nullptr;        // may be null
  ConversionProgress* counters = nullptr;     // may be null
  const std::atomic<bool>* cancel = nullptr;  // may be null
  std::chrono::milliseconds song_row_pause{1};
  std::function<double()> now{};  // local OLE date; empty means the local clock
  int plan_index = 0;             // copy-plan entry being copied (0-based), for the counters
  // Song tables get their code index after their last row (late_code_index.h)
  // instead of row by row; a duplicate code then fails the table after its
  // last row, with the message the row by row copy gives. For runs that
  // nobody watches row by row.
  bool code_index_after_rows = false;

  // Throws CancelledError when the cancel flag is set.
  void ThrowIfCancelled() const {
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) throw CancelledError();
  }
  // The copier's entry starts: no rows yet, the count not known yet.
  void EnterTable() const;
  // The source has told how many rows the entry will copy (-1 when unknown).
  void ExpectRows(int64_t expected) const;
  // Row number `row` (1-based) has been copied; its progress text is `text`.
  // A message that finds no room within the channel's timeout is dropped.
  void RowCopied(int64_t row, std::string_view text) const;
};

// "Now" for each song row: the context's clock when it has one, else the local
// clock, which counts whole seconds and so is converted again only when the
// second changes (time() is cheap; the conversion to local time is not).
class RowClock {
 public:
  explicit RowClock(const CopyContext& context) : clock_(context.now) {}
  double Now();

 private:
  const std::function<double()>& clock_;
  std::time_t second_ = -1;
  double now_ = 0;
};

// Where a copy stands, for failure messages: "ok_song, row 12 in the order
// copied, column s_name". The row counts in the order of the copier's select.
struct CopyPosition {
  std::string_view table;
  int64_t row = 0;               // 0 before the first row
  std::string_view column = {};  // empty when no column is concerned

  std::string Describe() const;
};

// Runs `body` inside one transaction on `target`. The transaction is committed
// on every exit, also after a failure (the rows before it stay). A failure is
// thrown on as ConversionError prefixed by `position` as it stands then
// (CancelledError as it is); if the commit fails too, its cause is added.
void RunInCommittedTransaction(SqliteDatabase& target, const CopyPosition& position,
                               const std::function<void()>& body);

// The message of a failure at `position`: "<position>: <message>", with the
// message of a select's fault told without the statement text (the person
// reading it never wrote the conversion's selects); a failure of the whole
// source file (IsFileLevelKind) names the file alone, no table.
std::string PositionedMessage(const CopyPosition& position, const std::exception& error);

// Runs `step`, prefixing a failure with `position` ("OK_LANGUAGE: table
// OK_LANGUAGE already exists"), as PositionedMessage words it.
void WithPosition(const CopyPosition& position, const std::function<void()>& step);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_CONTEXT_H_
