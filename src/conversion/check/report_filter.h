// What a keeper leaves out of a check's report week after week: kinds of
// warnings known and accepted (--ignore), and the problems a saved report
// already held (--baseline), so that a new problem does not drown.

#ifndef KTVCAT_CONVERSION_CHECK_REPORT_FILTER_H_
#define KTVCAT_CONVERSION_CHECK_REPORT_FILTER_H_

#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "conversion/check/problem.h"

namespace ktvcat {

struct ReportFilter {
  std::set<ProblemKind> ignored;  // kinds left out (warnings only: see Ignorable)
  std::vector<Problem> baseline;  // problems known from a saved report
};

struct FilteredReport {
  CheckReport listed;                    // what is left, in the report's order
  std::vector<size_t> listed_positions;  // where each listed problem is in the report
  int ignored = 0;                       // problems of ignored kinds
  int in_baseline = 0;                   // problems that the baseline holds
};

// The kind whose id (InfoOf(kind).id, e.g. "hidden_singer") is `id`.
std::optional<ProblemKind> ProblemKindById(std::string_view id);

// Whether a kind may be ignored: warnings may; an error may not, since the
// conversion fails on it whether or not it is listed.
bool Ignorable(ProblemKind kind);

// The problems of `report` that are neither of an ignored kind nor in the
// baseline. A problem is in the baseline when a baseline problem has the same
// kind, table, column, value and detail; its row is not compared, since rows
// count in storage order and move when rows are added before them. Each
// baseline problem accounts for one problem of the report, so a problem that
// now occurs twice where the baseline had it once is listed once.
FilteredReport FilterReport(const CheckReport& report, const ReportFilter& filter);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_CHECK_REPORT_FILTER_H_
