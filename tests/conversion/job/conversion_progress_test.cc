/*
 * Checks the counters through which a running job shows its progress to another thread. The job
 * enters an entry, may say how many rows it expects, reports the rows done and then finishes the
 * entry with its final count, while a poller reads the atomics without a lock.
 */
#include "conversion/job/conversion_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ktvcat {
namespace {

TEST(ConversionProgressTest, ConversionLabelsAreThePlansTargetTablesInOrder) {
  ConversionProgress progress(ConversionProgress::ConversionLabels());
  EXPECT_EQ(progress.labels, (std::vector<std::string>{"OK_LANGUAGE", "OK_SONGER", "OK_SONGERTYPE",
                                                       "OK_SONGTYPE", "Ok_Song", "Ok_Song_Hot"}));
  // The fixed number of entries has to match the plan, or the last tables would have no place for
  // their counts.
  EXPECT_EQ(static_cast<int>(progress.labels.size()), ConversionProgress::kMaxEntries);
  EXPECT_TRUE(ConversionProgress().labels.empty());
}

TEST(ConversionProgressTest, EntriesMoveFromEnteredToFinished) {
  ConversionProgress progress;
  EXPECT_EQ(progress.table_index.load(), -1);
  EXPECT_EQ(progress.tables_finished.load(), 0);
  progress.Done(7);  // left over from the entry before
  progress.Enter(0);
  EXPECT_EQ(progress.table_index.load(), 0);
  // Entering clears the 7 left behind, and -1 stands for a row total not known yet.
  EXPECT_EQ(progress.rows_done.load(), 0);
  EXPECT_EQ(progress.rows_expected.load(), -1);
  progress.Expect(3);
  progress.Done(3);
  EXPECT_EQ(progress.rows_expected.load(), 3);
  EXPECT_EQ(progress.rows_done.load(), 3);
  progress.Finish(0, 3);
  EXPECT_EQ(progress.tables_finished.load(), 1);
  EXPECT_EQ(progress.finished_rows[0].load(), 3);

  progress.Enter(1, 40);
  EXPECT_EQ(progress.table_index.load(), 1);
  EXPECT_EQ(progress.rows_done.load(), 0);
  EXPECT_EQ(progress.rows_expected.load(), 40);
  progress.Finish(1, 39);
  EXPECT_EQ(progress.tables_finished.load(), 2);
  EXPECT_EQ(progress.finished_rows[1].load(), 39);
}

TEST(ConversionProgressTest, EntriesPastThePlansSizeAreNotPublished) {
  ConversionProgress progress;
  // Finishing an entry sets the number finished to its index plus one and does not add one, so the
  // last index alone gives the full number.
  progress.Finish(ConversionProgress::kMaxEntries - 1, 5);
  EXPECT_EQ(progress.tables_finished.load(), ConversionProgress::kMaxEntries);
  // An index outside the array must be ignored, neither written nor counted.
  progress.Finish(ConversionProgress::kMaxEntries, 9);
  progress.Finish(-1, 9);
  EXPECT_EQ(progress.tables_finished.load(), ConversionProgress::kMaxEntries);
  EXPECT_EQ(progress.finished_rows[ConversionProgress::kMaxEntries - 1].load(), 5);
}

TEST(ConversionProgressTest, APollerSeesAFinishedEntrysCount) {
  ConversionProgress progress;
  std::thread job([&] {
    for (int i = 0; i < ConversionProgress::kMaxEntries; ++i) {
      progress.Enter(i);
      progress.Finish(i, 100 + i);
    }
  });
  // Whatever the poller catches, a finished entry has its count.
  int seen = 0;
  while (seen < ConversionProgress::kMaxEntries) {
    // The number finished is read before the row counts. The other way round, an entry could
    // finish in between and be checked against its old count.
    const int finished = progress.tables_finished.load(std::memory_order_acquire);
    // EXPECT rather than ASSERT: returning early would destroy a thread not yet joined, which ends
    // the program.
    for (int i = seen; i < finished; ++i) EXPECT_EQ(progress.finished_rows[i].load(), 100 + i);
    seen = finished;
  }
  job.join();
}

}  // namespace
}  // namespace ktvcat
