/*
 * Reports how far a table's copy has come and turns its failures into messages that say where it
 * stood. WithPosition and RunInCommittedTransaction both take their wording from
 * PositionedMessage. The position comes by reference and is read when the failure is caught, so
 * the copying code has to move it on before each step that may fail.
 */
#include "conversion/job/copy_context.h"

#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"
#include "conversion/base/system_limit.h"
#include "conversion/query/select_statement.h"

namespace ktvcat {

void CopyContext::EnterTable() const {
  if (counters != nullptr) counters->Enter(plan_index);
}

void CopyContext::ExpectRows(int64_t expected) const {
  if (counters != nullptr) counters->Expect(expected);
}

void CopyContext::RowCopied(int64_t row, std::string_view text) const {
  if (counters != nullptr) counters->Done(row);
  if (progress != nullptr) {
    progress->Send(ProgressMessage{static_cast<uint16_t>(row), std::string(text)});
  }
}

double RowClock::Now() {
  // Without a given clock the first call converts, since second_ starts at -1. clock_ refers to
  // the context's own function, so the context must outlive this object.
  if (clock_) return clock_();
  const std::time_t second = std::time(nullptr);
  if (second != second_) {
    now_ = LocalNowOleDate();
    second_ = second;
  }
  return now_;
}

std::string CopyPosition::Describe() const {
  std::string text(table);
  if (row > 0) text += ", row " + std::to_string(row) + " in the order copied";
  if (!column.empty()) {
    text += ", column ";
    text += column;
  }
  return text;
}

std::string PositionedMessage(const CopyPosition& position, const std::exception& error) {
  const std::string limit = SystemLimitText(error);
  const std::string message = limit.empty() ? MessageWithoutStatement(error) : limit;
  if (IsFileLevelKind(KindOf(error))) return message;
  return position.Describe() + ": " + message;
}

void WithPosition(const CopyPosition& position, const std::function<void()>& step) {
  try {
    step();
  } catch (const CancelledError&) {
    throw;
  } catch (const std::exception& error) {
    throw ConversionError(PositionedMessage(position, error), KindOf(error));
  }
}

void RunInCommittedTransaction(SqliteDatabase& target, const CopyPosition& position,
                               const std::function<void()>& body) {
  // Begun outside the try below: when this fails there is no transaction to commit.
  WithPosition(position, [&] { target.BeginTransaction(); });
  std::string failure;
  ErrorKind kind = ErrorKind::kOther;
  try {
    body();
  } catch (const CancelledError&) {
    try {
      target.CommitTransaction();
    } catch (const std::exception&) {
      // The job is being abandoned; its file is removed anyway.
    }
    throw;
  } catch (const std::exception& error) {
    failure = PositionedMessage(position, error);
    kind = KindOf(error);
  }
  if (failure.empty()) {
    // The body has finished by now, so a failed commit names the table alone and not the last row
    // and column.
    WithPosition(CopyPosition{position.table}, [&] { target.CommitTransaction(); });
    return;
  }
  try {
    target.CommitTransaction();
  } catch (const std::exception& commit_error) {
    failure += std::string("; committing the rows before it failed too: ") + commit_error.what();
  }
  // The kind stays that of the body's failure, even when the commit failed as well.
  throw ConversionError(failure, kind);
}

}  // namespace ktvcat
