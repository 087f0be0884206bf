/*
 * Holds the fixed facts about each kind of problem in one table, indexed by the enum's value.
 * Severity is a property of the kind and not of the single problem, so counting errors looks up
 * each problem's kind here.
 */
#include "conversion/check/problem.h"

#include <array>

namespace ktvcat {
namespace {

// The rows must stand in the order of ProblemKind, since InfoOf indexes by position:
// kDuplicateCode is 5 and must find the sixth row. A new kind needs its row at the same place and
// a higher kProblemKindCount; a row too few would compile and leave an empty entry at the end.
constexpr std::array<ProblemKindInfo, kProblemKindCount> kKinds = {{
    {"unreadable_source", Severity::kError, "source that cannot be read"},
    {"missing_table", Severity::kError, "missing table"},
    {"missing_column", Severity::kError, "missing column"},
    {"unusable_column_type", Severity::kError, "column of a type the conversion cannot use"},
    {"unreadable_value", Severity::kError, "value that cannot be read"},
    {"duplicate_code", Severity::kError, "duplicate code (the catalogue's key refuses it)"},
    {"unknown_singer", Severity::kWarning, "singer code missing from OK_Songer"},
    {"hidden_singer", Severity::kWarning, "singer code of a hidden singer (SR_IfShow not 1)"},
    {"unknown_language", Severity::kWarning, "language code missing from OK_Language"},
    {"unknown_song_type", Severity::kWarning, "song type code missing from ok_songtype"},
    {"empty_song_code", Severity::kWarning, "song without a code"},
    {"empty_song_name", Severity::kWarning, "song without a name"},
    {"future_input_date", Severity::kWarning, "input date in the future"},
    {"duplicate_lookup_code", Severity::kWarning,
     "code shared by rows of a lookup table without a key"},
    {"stale_row_count", Severity::kWarning, "table definition with a stale row count"},
}};

}  // namespace

// No range check: `kind` must be one of the enumerators.
const ProblemKindInfo& InfoOf(ProblemKind kind) { return kKinds[static_cast<int>(kind)]; }

std::string_view SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

int CheckReport::Count(Severity severity) const {
  int count = 0;
  for (const Problem& problem : problems) {
    if (InfoOf(problem.kind).severity == severity) ++count;
  }
  return count;
}

}  // namespace ktvcat
