// The progress display's texts and its tracking of finished tables.

#include "cli/progress_display.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ktvcat::cli {
namespace {

// Indexes count from 0, so 4 shows as [5/6]. An expected count of -1 means unknown, while 0 is a
// known, empty table.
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

// rows_done stays 0 and rows_expected -1 here, so the percentage in these lines can come only from
// rows_read and rows_to_read.
ProgressSnapshot Phase(int phase, int64_t read, int64_t to_read) {
  ProgressSnapshot snapshot = Snapshot(4, 0, -1);
  snapshot.phase = phase;
  snapshot.rows_read = read;
  snapshot.rows_to_read = to_read;
  return snapshot;
}

TEST(FormatProgressBarTest, Lines) {
  struct Case {
    ProgressSnapshot snapshot;
    int width;
    std::string expected;
  };
  // The bar has 20 cells: 1000 of 4000 rows fill 5 and give 25%. The rate divides by the table's
  // 2.0 seconds, giving 500 rows/s, while the time at the end is the whole run's 3.25, shown as
  // 3.2. Reading 4096 of 9750 gives 42%, and 12288 of 9750 is held at 100%. Width 21 leaves 20
  // characters.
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
      // Reading and sorting the source table before the first row: the phase, no rate.
      {Phase(ConversionProgress::kReading, 4096, 9750), 120,
       "[5/6] Ok_Song: reading the source table  42%  3.2 s"},
      {Phase(ConversionProgress::kReading, 12288, 9750), 120,
       "[5/6] Ok_Song: reading the source table 100%  3.2 s"},
      {Phase(ConversionProgress::kReading, 4096, -1), 120,
       "[5/6] Ok_Song: reading the source table  3.2 s"},
      {Phase(ConversionProgress::kSorting, 12288, 9750), 120, "[5/6] Ok_Song: sorting  3.2 s"},
      // Never as wide as the terminal, so that it never wraps.
      {Snapshot(4, 1000, 4000), 21, "[5/6] Ok_Song [#####"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatProgressBar(c.snapshot, c.width), c.expected);
  }
}

// With zero seconds there is nothing to divide by, so a dash stands in place of the rate.
TEST(FormatProgressBarTest, NoRateBeforeTimePasses) {
  ProgressSnapshot snapshot = Snapshot(2, 10, 20);
  snapshot.table_seconds = 0;
  EXPECT_NE(FormatProgressBar(snapshot, 200).find("- rows/s"), std::string::npos);
}

TEST(FormatTableDoneTest, Lines) {
  EXPECT_EQ(FormatTableDone("OK_LANGUAGE", 12), "OK_LANGUAGE: 12 rows");
  EXPECT_EQ(FormatTableDone("OK_LANGUAGE", 1), "OK_LANGUAGE: 1 row");
  EXPECT_EQ(FormatTableDone("OK_LANGUAGE", 0), "OK_LANGUAGE: 0 rows");
}

// Tables keep the order of the result, a count of 1 takes the singular, and the time is cut to two
// decimals.
TEST(FormatSummaryTest, OneLinePerTableThenTheTime) {
  ConversionResult result;
  result.tables = {{"OK_LANGUAGE", 3}, {"Ok_Song_Hot", 1}};
  EXPECT_EQ(FormatSummary(result, 1.234),
            "  OK_LANGUAGE          3 rows\n"
            "  Ok_Song_Hot          1 row\n"
            "converted 2 tables in 1.23 s\n");
}

// Publishes entries 0 .. counts.size()-1 as the job does when each one ends.
void PublishFinished(ConversionProgress* counters, const std::vector<int64_t>& counts) {
  for (size_t i = 0; i < counts.size(); ++i) counters->finished_rows[i] = counts[i];
  // The count is set after the rows it covers, so a reader that goes by it is not sent to entries
  // still unfilled.
  counters->tables_finished = static_cast<int>(counts.size());
}

// A, B and C have published counts; D, E and F are known only from the result. Each table must get
// one line, in order, whichever source its count came from.
TEST(ProgressDisplayTest, LinesModeTakesPublishedCountsThenTheResultForTheRest) {
  ConversionProgress counters;
  // Entries finished before the first poll are reported with the counts the
  // job published, not left without a count.
  PublishFinished(&counters, {3, 41, 2});
  std::ostringstream out;
  ConversionResult result;
  result.tables = {{"A", 3}, {"B", 41}, {"C", 2}, {"D", 5}, {"E", 0}, {"F", 1}};
  {
    // An hour between looks means the lines cannot come from a later refresh, so Finish itself has
    // to write what is left.
    ProgressDisplay display(ProgressStyle::kLines, counters, {"A", "B", "C", "D", "E", "F"}, out,
                            std::chrono::hours(1));
    display.Finish(&result);
  }
  EXPECT_EQ(out.str(), "A: 3 rows\nB: 41 rows\nC: 2 rows\nD: 5 rows\nE: 0 rows\nF: 1 row\n");
}

TEST(ProgressDisplayTest, LinesModeAfterAFailureReportsTheTablesThatFinished) {
  ConversionProgress counters;
  std::ostringstream out;
  {
    ProgressDisplay display(ProgressStyle::kLines, counters, {"A", "B", "C", "D", "E", "F"}, out,
                            std::chrono::hours(1));
    // Entries 0 and 1 are published after the display has started, and a null result then tells
    // Finish that there are no further counts. C to F therefore get no line, not even one with 0
    // rows.
    PublishFinished(&counters, {7, 8});  // the job fails in entry 2
    display.Finish(nullptr);
  }
  EXPECT_EQ(out.str(), "A: 7 rows\nB: 8 rows\n");
}

// Nothing is published here, so the counts come from the result alone. B still gets its line,
// although it has no rows.
TEST(ProgressDisplayTest, LinesModeWritesOneLinePerTableWithExactCountsAtTheEnd) {
  ConversionProgress counters;
  std::ostringstream out;
  ConversionResult result;
  result.tables = {{"A", 2}, {"B", 0}, {"C", 7}};
  {
    ProgressDisplay display(ProgressStyle::kLines, counters, {"A", "B", "C"}, out,
                            std::chrono::milliseconds(1));
    display.Finish(&result);
    // The second call must add no lines, and neither may the destructor, which runs at the end of
    // this block before the text is compared.
    display.Finish(&result);  // idempotent
  }
  EXPECT_EQ(out.str(), "A: 2 rows\nB: 0 rows\nC: 7 rows\n");
}

TEST(ProgressDisplayTest, BarModeDrawsAndErasesTheLine) {
  ConversionProgress counters;
  // Index 1 of two names shows as [2/2], and 5 of 10 rows fill 10 of the 20 cells.
  counters.table_index = 1;
  counters.rows_expected = 10;
  counters.rows_done = 5;
  std::ostringstream out;
  ProgressDisplay display(ProgressStyle::kBar, counters, {"A", "OK_SONGER"}, out,
                          std::chrono::milliseconds(1));
  display.Finish(nullptr);  // the display draws at least once
  const std::string text = out.str();
  // The erasing sequence is four bytes: carriage return, escape, [ and K. Its last occurrence must
  // start four bytes before the end, so nothing is drawn after it.
  EXPECT_EQ(text.rfind("\r\x1b[K"), text.size() - 4) << "ends by erasing the bar";
  // The expected piece stops at the percentage, because the rate and time that follow depend on
  // how fast the test runs.
  EXPECT_NE(text.find("\r[2/2] OK_SONGER [##########----------] 5/10  50%"), std::string::npos)
      << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << "a bar never scrolls";
}

// A finished table and its count are passed in, so the silence comes from the style and not from a
// lack of things to report.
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
