/*
 * Checks how a report is cut down to the problems still worth listing. FilterReport drops the
 * kinds to be ignored and the problems already known from a baseline, counts both groups, and
 * keeps the position each listed problem had in the full report. The two builders below make
 * problems that differ in just the fields a test needs.
 */
#include "conversion/check/report_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktvcat {
namespace {

// The row is given apart from the singer, so two problems can be equal in everything but their
// row.
Problem Hidden(int64_t row, const std::string& singer) {
  return Problem{.kind = ProblemKind::kHiddenSinger,
                 .table = "ok_song",
                 .row = row,
                 .column = "sr_num",
                 .value = singer,
                 .detail = "song \"" + singer + "-1\""};
}

Problem Future(int64_t row) {
  return Problem{.kind = ProblemKind::kFutureInputDate,
                 .table = "ok_song",
                 .row = row,
                 .column = "s_inputdate",
                 .value = "2030-01-01",
                 .detail = "song \"S1\""};
}

std::vector<int64_t> Rows(const CheckReport& report) {
  std::vector<int64_t> rows;
  for (const Problem& problem : report.problems) rows.push_back(problem.row);
  return rows;
}

TEST(ReportFilterTest, KindsByIdAndWhichMayBeIgnored) {
  EXPECT_EQ(ProblemKindById("hidden_singer"), ProblemKind::kHiddenSinger);
  EXPECT_EQ(ProblemKindById("duplicate_code"), ProblemKind::kDuplicateCode);
  EXPECT_FALSE(ProblemKindById("Hidden_Singer").has_value());
  EXPECT_FALSE(ProblemKindById("").has_value());
  // The walk needs the kinds to be numbered from 0 without gaps up to kProblemKindCount.
  for (int k = 0; k < kProblemKindCount; ++k) {
    const auto kind = static_cast<ProblemKind>(k);
    SCOPED_TRACE(std::string(InfoOf(kind).id));
    EXPECT_EQ(ProblemKindById(InfoOf(kind).id), kind);
    EXPECT_EQ(Ignorable(kind), InfoOf(kind).severity == Severity::kWarning);
  }
}

TEST(ReportFilterTest, IgnoredKindsAreCountedNotListed) {
  const CheckReport report{{Hidden(1, "A"), Hidden(2, "B"), Future(3)}};
  const FilteredReport filtered =
      FilterReport(report, ReportFilter{.ignored = {ProblemKind::kHiddenSinger}, .baseline = {}});
  EXPECT_EQ(Rows(filtered.listed), (std::vector<int64_t>{3}));
  // Positions count from 0 in the unfiltered report, so the third problem has position 2.
  EXPECT_EQ(filtered.listed_positions, (std::vector<size_t>{2}));
  EXPECT_EQ(filtered.ignored, 2);
  EXPECT_EQ(filtered.in_baseline, 0);
}

// Known problems are matched without their rows (rows move when rows are
// added before them), one known problem for one found.
TEST(ReportFilterTest, TheBaselineHidesWhatItHoldsOnceEach) {
  const CheckReport report{{Hidden(4, "A"), Hidden(9, "A"), Hidden(10, "B"), Future(11)}};
  const ReportFilter filter{.ignored = {},
                            .baseline = {Hidden(1, "A"), Hidden(2, "B"), Hidden(3, "C")}};
  const FilteredReport filtered = FilterReport(report, filter);
  // The known "A" is used up by row 4, so the second "A", in row 9, is listed. Known "B" hides row
  // 10 although it was recorded for row 2. "C" matches nothing and is not counted, which leaves
  // in_baseline at 2.
  EXPECT_EQ(Rows(filtered.listed), (std::vector<int64_t>{9, 11}));
  EXPECT_EQ(filtered.listed_positions, (std::vector<size_t>{1, 3}));
  EXPECT_EQ(filtered.in_baseline, 2);

  // Another value or detail is another problem.
  Problem renamed = Hidden(4, "A");
  renamed.detail = "song \"other\"";
  EXPECT_EQ(FilterReport(CheckReport{{renamed}}, filter).listed.problems.size(), 1u);
  EXPECT_EQ(FilterReport(CheckReport{}, filter).listed.problems.size(), 0u);
}

}  // namespace
}  // namespace ktvcat
