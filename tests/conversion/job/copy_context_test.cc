/*
 * Checks what a table's copier relies on while it runs: the position that goes into error
 * messages, progress reports, the cancel flag, the clock, and the transaction around the rows. A
 * copier moves its position along as it works, and when a step throws, the rows before it are
 * committed and the error goes on with that position added. Cancelling also commits but passes
 * through as it is. The transaction tests use real SQLite files, and the first two read the rows
 * back after closing the database.
 */
#include "conversion/job/copy_context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"
#include "conversion/query/select_statement.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::QueryTyped;
using test_support::Rows;
using test_support::ScratchFolder;

TEST(CopyContextTest, PositionNamesTableRowAndColumn) {
  struct Case {
    CopyPosition position;
    const char* text;
  };
  // A row of 0 or an empty column means not known and is left out. The last case shows that a
  // column can be told without a row.
  const Case cases[] = {
      {{"OK_Language"}, "OK_Language"},
      {{"ok_song", 1234}, "ok_song, row 1234 in the order copied"},
      {{"ok_song", 7, "s_inputdate"}, "ok_song, row 7 in the order copied, column s_inputdate"},
      {{"OK_Songer", 0, "SR_NAME"}, "OK_Songer, column SR_NAME"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.position.Describe(), c.text);
}

// A person reads these messages: a select's fault is told without the
// statement's text, a failure of the whole source file without a table.
TEST(CopyContextTest, PositionedMessageLeavesOutStatementsAndTablesOfFileFailures) {
  const CopyPosition position{"ok_song", 3, "s_ifused"};
  // The error carries two texts, one quoting the select statement and one without it. The message
  // must be built from the second.
  const StatementError mismatch(
      "Data type mismatch. In table \"ok_song\": column \"s_ifused\" (Text) at character 66 of "
      "the select statement \"select S_Code from ok_song where s_ifused=1\".",
      "Data type mismatch. In table \"ok_song\": column \"s_ifused\" (Text)",
      "select S_Code from ok_song where s_ifused=1", 33, ErrorKind::kUnusableColumnType);
  EXPECT_EQ(PositionedMessage(position, mismatch),
            "ok_song, row 3 in the order copied, column s_ifused: Data type mismatch. In table "
            "\"ok_song\": column \"s_ifused\" (Text)");
  for (ErrorKind kind :
       {ErrorKind::kSourceUnreadable, ErrorKind::kNotAccessFile, ErrorKind::kPasswordProtected}) {
    const ConversionError file_failure("cannot open the Access database \"nope.mdb\": why", kind);
    EXPECT_EQ(PositionedMessage(position, file_failure),
              "cannot open the Access database \"nope.mdb\": why");
  }
  // A failure that belongs to the copying and not to the source file as a whole keeps its
  // position.
  const ConversionError row_failure("disk I/O error", ErrorKind::kDiskFull);
  EXPECT_EQ(PositionedMessage(position, row_failure),
            "ok_song, row 3 in the order copied, column s_ifused: disk I/O error");
}

TEST(CopyContextTest, RowCopiedSendsTheIdTruncatedTo16BitsAndCounts) {
  ProgressChannel channel;
  ConversionProgress counters;
  CopyContext context{.progress = &channel, .counters = &counters};
  context.plan_index = 4;
  // Stands for what the table before left behind. Entering the next one must clear both numbers.
  counters.rows_done = 12;
  counters.rows_expected = 12;
  context.EnterTable();
  EXPECT_EQ(counters.table_index.load(), 4);
  EXPECT_EQ(counters.rows_done.load(), 0);
  EXPECT_EQ(counters.rows_expected.load(), -1);
  context.ExpectRows(70000);
  EXPECT_EQ(counters.rows_expected.load(), 70000);
  // The id is the row number modulo 65536: 65536 gives 0, 65537 gives 1 and 131072 gives 0 again.
  // The counters keep the whole number, so they still tell the true row.
  for (int64_t row : {1, 65535, 65536, 65537, 131072}) context.RowCopied(row, "t");
  std::vector<ProgressMessage> messages;
  channel.TakeUpTo(10, &messages);
  std::vector<int> ids;
  for (const ProgressMessage& m : messages) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<int>{1, 65535, 0, 1, 0}));
  EXPECT_EQ(counters.rows_done.load(), 131072);
  CopyContext{}.RowCopied(1, "no channel, no counters");  // allowed
}

TEST(CopyContextTest, CancelFlagIsSeenBetweenRows) {
  std::atomic<bool> cancel{false};
  CopyContext context;
  context.cancel = &cancel;
  EXPECT_NO_THROW(context.ThrowIfCancelled());
  cancel = true;
  EXPECT_THROW(context.ThrowIfCancelled(), CancelledError);
  // A context without a cancel flag can never be cancelled, and the missing pointer must not be
  // followed.
  EXPECT_NO_THROW(CopyContext{}.ThrowIfCancelled());
}

TEST(CopyContextTest, RowClockUsesTheContextsClockOrTheLocalOne) {
  CopyContext fixed;
  fixed.now = [] { return 45000.25; };
  RowClock fixed_clock(fixed);
  EXPECT_EQ(fixed_clock.Now(), 45000.25);

  CopyContext local;
  RowClock local_clock(local);
  // The moment of the call cannot be known exactly, so it is enclosed between two readings of the
  // same local clock.
  const double before = LocalNowOleDate();
  const double now = local_clock.Now();
  const double after = LocalNowOleDate();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(CopyContextTest, TransactionIsCommittedAfterAFailureWithThePosition) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  {
    SqliteDatabase db(path);
    db.Execute("CREATE TABLE t (x unique)");
    CopyPosition position{"t"};
    try {
      RunInCommittedTransaction(db, position, [&] {
        db.Execute("insert into t values (1)");
        // The position is changed after it was handed over, and the message below shows row 2. It
        // must therefore be read when the failure is caught, not copied at the start.
        position.row = 2;
        position.column = "x";
        throw ConversionError("bad value");
      });
      FAIL() << "the failure was swallowed";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), "t, row 2 in the order copied, column x: bad value");
    }
  }
  // The row inserted before the failure is kept. The inner block has closed the database by now,
  // so this reads what really reached the file.
  EXPECT_EQ(QueryTyped(path, "select x from t"), (Rows{{"integer:1"}}));
}

TEST(CopyContextTest, CancelPassesThroughUnchangedAfterTheCommit) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  {
    SqliteDatabase db(path);
    db.Execute("CREATE TABLE t (x)");
    // A cancel is no fault of a row, so it keeps its own type and gets no position. The caller can
    // then tell it from an error.
    EXPECT_THROW(RunInCommittedTransaction(db, CopyPosition{"t", 3},
                                           [&] {
                                             db.Execute("insert into t values (1)");
                                             throw CancelledError();
                                           }),
                 CancelledError);
  }
  EXPECT_EQ(QueryTyped(path, "select x from t"), (Rows{{"integer:1"}}));
}

TEST(CopyContextTest, FailedCommitIsAddedToTheFirstFailure) {
  ScratchFolder folder;
  SqliteDatabase db(folder.File("t.db"));
  db.Execute("CREATE TABLE t (x)");
  try {
    RunInCommittedTransaction(db, CopyPosition{"t", 5}, [&] {
      // With no transaction open, the commit that follows the failure has to fail as well.
      db.Execute("ROLLBACK");  // the transaction ends early, as after a full disk
      throw ConversionError("disk full");
    });
    FAIL() << "the failure was swallowed";
  } catch (const ConversionError& e) {
    // The first failure leads, with its position, since it is the cause. The commit's own error is
    // added and does not replace it.
    EXPECT_STREQ(e.what(),
                 "t, row 5 in the order copied: disk full; committing the rows before it failed "
                 "too: cannot commit - "
                 "no transaction is active");
  }
}

}  // namespace
}  // namespace ktvcat
