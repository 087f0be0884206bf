/*
 * Splits a report into problems to list and problems only counted. Each problem is tested first
 * against the ignored kinds and then against the baseline, and what remains is copied with its
 * position in the full report, so listed problems and positions stay parallel.
 */
#include "conversion/check/report_filter.h"

#include <map>
#include <string>
#include <tuple>

namespace ktvcat {
namespace {

// What identifies a problem from one week to the next.
using ProblemIdentity = std::tuple<ProblemKind, std::string, std::string, std::string, std::string>;

ProblemIdentity IdentityOf(const Problem& problem) {
  return {problem.kind, problem.table, problem.column, problem.value, problem.detail};
}

}  // namespace

std::optional<ProblemKind> ProblemKindById(std::string_view id) {
  for (int k = 0; k < kProblemKindCount; ++k) {
    const auto kind = static_cast<ProblemKind>(k);
    if (InfoOf(kind).id == id) return kind;
  }
  return std::nullopt;
}

bool Ignorable(ProblemKind kind) { return InfoOf(kind).severity == Severity::kWarning; }

FilteredReport FilterReport(const CheckReport& report, const ReportFilter& filter) {
  std::map<ProblemIdentity, int> known;
  // Counts equal problems instead of collecting them in a set: if the baseline holds one twice and
  // the report three times, two are matched and the third is listed.
  for (const Problem& problem : filter.baseline) ++known[IdentityOf(problem)];
  FilteredReport result;
  for (size_t position = 0; position < report.problems.size(); ++position) {
    const Problem& problem = report.problems[position];
    // Tested before the baseline, so an ignored problem is counted once and uses up no baseline
    // entry.
    if (filter.ignored.count(problem.kind) > 0) {
      ++result.ignored;
      continue;
    }
    const auto match = known.find(IdentityOf(problem));
    if (match != known.end() && match->second > 0) {
      --match->second;
      ++result.in_baseline;
      continue;
    }
    result.listed.problems.push_back(problem);
    result.listed_positions.push_back(position);
  }
  return result;
}

}  // namespace ktvcat
