// The progress display's texts and its tracking of finished tables.

#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ktvcat::cli {
namespace {

ProgressSnapshot Snapshot(int index, int64_t done, int64_t expected) {
  ProgressSnapshot snapshot;
  snapshot.table_index = index;
  snapshot.table_count = 6;
  snapshot.table_name = "Ok_Song";
  snapshot.rows_done = done;
  snapshot.rows_expected = expected;
  snapshot.table_seconds = 2.0;
  snapshot.elapsed_seconds = 3.25;
  return snapshot;
}

TEST(FormatProgressBarTest, Lines) {
  struct Case {
    ProgressSnapshot snapshot;
    int width;
    std::string expected;
  };
  const Case cases[] = {
      {Snapshot(4, 1000, 4000), 120,
       "[5/6] Ok_Song [#####---------------] 1000/4000  25%  500 rows/s  3.2 s"},
      {Snapshot(4, 4000, 4000), 120,
       "[5/6] Ok_Song [####################] 4000/4000 100%  2000 rows/s  3.2 s"},
      // An empty table is complete at once.
      {Snapshot(0, 0, 0), 120, "[1/6] Ok_Song [####################] 0/0 100%  0 rows/s  3.2 s"},
      // Without an expected count: no bar, no percentage.
      {Snapshot(5, 7, -1), 120, "[6/6] Ok_Song 7 rows  4 rows/s  3.2 s"},
      {Snapshot(-1, 0, -1), 120, "starting  3.2 s"},
      // Never as wide as the terminal, so that it never wraps.
      {Snapshot(4, 1000, 4000), 21, "[5/6] Ok_Song [#####"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatProgressBar(c.snapshot, c.width), c.expected);
  }
}

TEST(FormatProgressBarTest, NoRateBeforeTimePasses) {
  ProgressSnapshot snapshot = Snapshot(2, 10, 20);
  snapshot.table_seconds = 0;
  EXPECT_NE(FormatProgressBar(snapshot, 200).find("- rows/s"), std::string::npos);
}

TEST(FormatTableDoneTest, Lines) {
  EXPECT_EQ(FormatTableDone("OK_LANGUAGE", 12), "OK_LANGUAGE: 12 rows");
  EXPECT_EQ(FormatTableDone("OK_LANGUAGE", 1), "OK_LANGUAGE: 1 row");
  EXPECT_EQ(FormatTableDone("OK_LANGUAGE", 0), "OK_LANGUAGE: 0 rows");
  EXPECT_EQ(FormatTableDone("OK_SONGTYPE", std::nullopt), "OK_SONGTYPE: done");
}

TEST(FormatSummaryTest, OneLinePerTableThenTheTime) {
  ConversionResult result;
  result.tables = {{"OK_LANGUAGE", 3}, {"Ok_Song_Hot", 1}};
  EXPECT_EQ(FormatSummary(result, 1.234),
            "  OK_LANGUAGE          3 rows\n"
            "  Ok_Song_Hot          1 row\n"
            "converted 2 tables in 1.23 s\n");
}

TEST(FinishedTableTrackerTest, ReportsEachTableOnceWithItsExpectedCount) {
  using Finished = FinishedTableTracker::Finished;
  struct Step {
    int index;
    int64_t expected;
    std::vector<std::pair<int, std::optional<int64_t>>> finished;
  };
  const Step steps[] = {
      {-1, -1, {}},
      {0, 5, {}},
      {0, 5, {}},
      // Entry 1 started: entry 0 is done with the count its cursor announced.
      {1, -1, {{0, 5}}},
      // The expected count arrives after the entry did.
      {1, 40, {}},
      // Entries 2 and 3 ran between two polls: 2 is reported without a count.
      {3, 9, {{1, 40}, {2, std::nullopt}}},
      {4, -1, {{3, 9}}},
  };
  FinishedTableTracker tracker;
  for (const Step& step : steps) {
    std::vector<Finished> got = tracker.Observe(step.index, step.expected);
    ASSERT_EQ(got.size(), step.finished.size()) << "at index " << step.index;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].table_index, step.finished[i].first);
      EXPECT_EQ(got[i].rows, step.finished[i].second);
    }
  }
  // The run ends after six entries: the one under way and the last are left.
  std::vector<Finished> rest = tracker.End(6);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].table_index, 4);
  EXPECT_EQ(rest[1].table_index, 5);
}

TEST(FinishedTableTrackerTest, EndWithoutAnyPollReportsEveryTable) {
  FinishedTableTracker tracker;
  EXPECT_EQ(tracker.End(6).size(), 6u);
}

TEST(ProgressDisplayTest, LinesModeWritesOneLinePerTableWithExactCountsAtTheEnd) {
  ConversionProgress counters;
  std::ostringstream out;
  ConversionResult result;
  result.tables = {{"A", 2}, {"B", 0}, {"C", 7}};
  {
    ProgressDisplay display(ProgressStyle::kLines, counters, {"A", "B", "C"}, out,
                            std::chrono::milliseconds(1));
    display.Finish(&result);
    display.Finish(&result);  // idempotent
  }
  EXPECT_EQ(out.str(), "A: 2 rows\nB: 0 rows\nC: 7 rows\n");
}

TEST(ProgressDisplayTest, BarModeDrawsAndErasesTheLine) {
  ConversionProgress counters;
  counters.table_index = 1;
  counters.rows_expected = 10;
  counters.rows_done = 5;
  std::ostringstream out;
  ProgressDisplay display(ProgressStyle::kBar, counters, {"A", "OK_SONGER"}, out,
                          std::chrono::milliseconds(1));
  display.Finish(nullptr);  // the display draws at least once
  const std::string text = out.str();
  EXPECT_EQ(text.rfind("\r\x1b[K"), text.size() - 4) << "ends by erasing the bar";
  EXPECT_NE(text.find("\r[2/2] OK_SONGER [##########----------] 5/10  50%"), std::string::npos)
      << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << "a bar never scrolls";
}

TEST(ProgressDisplayTest, QuietWritesNothing) {
  ConversionProgress counters;
  std::ostringstream out;
  ConversionResult result;
  result.tables = {{"A", 2}};
  ProgressDisplay display(ProgressStyle::kNone, counters, {"A"}, out, std::chrono::milliseconds(1));
  display.Finish(&result);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace ktvcat::cli
