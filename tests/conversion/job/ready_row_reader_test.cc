// The reading thread of a table copy: rows in order through a bounded queue,
// the row count, failures raised at the row and column where they happened,
// cancellation of a select in progress, and a stop while the thread waits.

#include "conversion/job/ready_row_reader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/conversion_progress.h"
#include "fake_source.h"

namespace ktvcat {
namespace {

using test_support::FakeSource;
using test_support::FakeTable;

// The fake source looks this text up as a key and does not parse it; the columns come from the
// table registered under it.
constexpr char kSelect[] = "select code, name, added from t";
constexpr std::string_view kTextColumns[] = {"code", "name"};
// The reverse of the text columns' order, so that a progress text built in the wrong order shows.
constexpr std::string_view kProgressColumns[] = {"name", "code"};

RowLayout Layout() { return RowLayout{kTextColumns, "added", kProgressColumns}; }

// Row 7 is "c7", "n7", "7". As dates stays empty, the cursor parses the third text, giving the
// date 7.
FakeTable Numbered(int rows) {
  FakeTable table;
  table.columns = {"code", "name", "added"};
  for (int i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    table.rows.push_back({std::string("c").append(n), std::string("n").append(n), n});
  }
  return table;
}

TEST(ReadyRowReaderTest, HandsOverEveryRowInOrderWithItsCount) {
  constexpr int kRows = 10000;  // many times what the queue holds
  FakeSource source;
  source.Add(kSelect, Numbered(kRows));
  ConversionProgress counters;
  CopyContext context;
  context.counters = &counters;
  const RowLayout layout = Layout();
  ReadyRowReader reader(source, kSelect, layout, nullptr);
  CopyPosition position{"t"};
  for (int i = 1; i <= kRows; ++i) {
    ASSERT_TRUE(reader.Next(position, context));
    if (i == 1) {
      // The expected count must already be set when the first row is handed over, not only at the
      // end.
      EXPECT_EQ(counters.rows_expected.load(), kRows);
    }
    const std::string n = std::to_string(i);
    ASSERT_EQ(reader.Text(0), std::string("c").append(n));
    ASSERT_EQ(reader.Text(1), std::string("n").append(n));
    ASSERT_EQ(reader.Date(), i);
    ASSERT_EQ(reader.ProgressText(), std::string("n").append(n).append("\tc").append(n));
    // Called after each row, as a copier does once the row is inserted; for a row read whole it
    // must raise nothing.
    reader.ThrowIfFailedAfterInsert(position);
  }
  EXPECT_FALSE(reader.Next(position, context));
  // Asking again after the end must give false once more, not wait for a row that never comes.
  EXPECT_FALSE(reader.Next(position, context));
}

TEST(ReadyRowReaderTest, RaisesAFailureAtItsRowAndColumnAfterTheRowsBeforeIt) {
  struct Case {
    // Each case ends in one of two ways: Next itself raises the failure, or, with after_insert,
    // Next returns the row and ThrowIfFailedAfterInsert raises it.
    const char* name;
    FakeTable table;
    int whole_rows;     // rows handed over before the failure
    bool after_insert;  // the failed row itself is handed over first
    int64_t row;        // the position the failure names
    std::string_view column;
    std::string message;
  };
  FakeTable unreadable = Numbered(3000);
  // Rows count from 1 here, so 2899 whole rows come first.
  unreadable.failing_row = 2900;
  FakeTable not_a_date = Numbered(5);
  // Index 3 is the fourth row, hence position 4 in the case below.
  not_a_date.rows[3][2] = "soon";
  FakeTable no_progress_column = Numbered(2);
  // Only a lookup by name notices the new title. The row's own texts still arrive, and the failure
  // comes from the progress text.
  no_progress_column.columns[1] = "title";
  const Case cases[] = {
      {"unreadable row", unreadable, 2899, false, 2900, "code", "cannot read the value"},
      {"date that is no number", not_a_date, 3, false, 4, "added", "'soon' is not a date"},
      {"missing progress column", no_progress_column, 0, true, 1, "name", "no column name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source;
    source.Add(kSelect, c.table);
    const RowLayout layout = Layout();
    ReadyRowReader reader(source, kSelect, layout, nullptr);
    CopyPosition position{"t"};
    for (int i = 0; i < c.whole_rows; ++i) {
      ASSERT_TRUE(reader.Next(position, CopyContext{}));
      reader.ThrowIfFailedAfterInsert(position);
    }
    try {
      if (c.after_insert) {
        ASSERT_TRUE(reader.Next(position, CopyContext{}));
        EXPECT_EQ(reader.Text(0), "c1");
        reader.ThrowIfFailedAfterInsert(position);
      } else {
        reader.Next(position, CopyContext{});
      }
      FAIL() << "the failure was not raised";
    } catch (const ConversionError& e) {
      // The expected message is a std::string, so this compares the text and not two pointers.
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(position.row, c.row);
      EXPECT_EQ(position.column, c.column);
    }
  }

  FakeSource no_table;
  const RowLayout layout = Layout();
  // The select fails on the reading thread, yet constructing the reader does not throw; the error
  // is kept until Next.
  ReadyRowReader reader(no_table, kSelect, layout, nullptr);
  CopyPosition position{"t"};
  // Set to a value other than 0, so that the check below proves Next resets it.
  position.row = 1;
  EXPECT_THROW(reader.Next(position, CopyContext{}), ConversionError);
  EXPECT_EQ(position.row, 0);  // the select itself failed
}

// A source whose select runs until it is cancelled (or gives up after 30 s,
// which fails the test).
class EndlessSelect : public SelectSource {
 public:
  // A reader that took this path would get ConversionError where the tests expect CancelledError.
  std::unique_ptr<Cursor> ExecuteWithRows(std::string_view) override {
    throw ConversionError("not cancellable");
  }
  std::unique_ptr<Cursor> ExecuteCancellable(std::string_view,
                                             std::function<bool()> cancelled) override {
    // Set before the loop, so a test that sees it knows the select is running.
    started = true;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      // The callback is polled about once a millisecond; it is the only way out before the 30
      // seconds are up.
      if (cancelled()) throw CancelledError();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    throw ConversionError("the select was never cancelled");
  }
  std::atomic<bool> started{false};
};

TEST(ReadyRowReaderTest, CancelStopsTheSelectInProgress) {
  // With true the flag is set before the reader exists; with false it is set only after the select
  // has started.
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "cancelled before" : "cancelled while selecting");
    EndlessSelect source;
    std::atomic<bool> cancel{before};
    const RowLayout layout = Layout();
    ReadyRowReader reader(source, kSelect, layout, &cancel);
    if (!before) {
      while (!source.started) std::this_thread::yield();
      cancel = true;
    }
    CopyPosition position{"t"};
    // The reading thread meets the cancellation, but the exception must surface here, in the
    // caller of Next.
    EXPECT_THROW(reader.Next(position, CopyContext{}), CancelledError);
  }
}

TEST(ReadyRowReaderTest, StopsAReadingThreadThatWaitsOrSelects) {
  {  // waits for room in the queue
    FakeSource source;
    source.Add(kSelect, Numbered(10000));
    const RowLayout layout = Layout();
    // Declared last and so destroyed first: the reading thread must have stopped before layout and
    // source go. One row is taken and thousands remain, more than the queue holds.
    ReadyRowReader reader(source, kSelect, layout, nullptr);
    CopyPosition position{"t"};
    ASSERT_TRUE(reader.Next(position, CopyContext{}));
  }
  {  // still selecting: the destructor's stop cancels the select
    EndlessSelect source;
    const RowLayout layout = Layout();
    // No cancel flag is passed, so the callback can turn true only through the reader's own stop.
    ReadyRowReader reader(source, kSelect, layout, nullptr);
    while (!source.started) std::this_thread::yield();
  }
}

}  // namespace
}  // namespace ktvcat
