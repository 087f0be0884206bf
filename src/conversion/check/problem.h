// The problems that `ktvcat check` finds in a source catalogue: their kinds,
// how bad each kind is, and one found problem.

#ifndef KTVCAT_CONVERSION_CHECK_PROBLEM_H_
#define KTVCAT_CONVERSION_CHECK_PROBLEM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ktvcat {

enum class Severity {
  kError,    // the conversion fails on it
  kWarning,  // the catalogue converts, but is wrong
};

// In the order a report lists them: errors first.
enum class ProblemKind {
  kUnreadableSource,
  kMissingTable,
  kMissingColumn,
  kUnusableColumnType,
  kUnreadableValue,
  kDuplicateCode,
  kUnknownSinger,
  kHiddenSinger,
  kUnknownLanguage,
  kUnknownSongType,
  kEmptySongCode,
  kEmptySongName,
  kFutureInputDate,
  kDuplicateLookupCode,
  kStaleRowCount,
};

inline constexpr int kProblemKindCount = 15;

struct ProblemKindInfo {
  std::string_view id;  // for scripts: "duplicate_code"
  Severity severity;
  std::string_view title;  // for people: "duplicate code"
};

const ProblemKindInfo& InfoOf(ProblemKind kind);

// "error" or "warning".
std::string_view SeverityName(Severity severity);

struct Problem {
  ProblemKind kind = ProblemKind::kUnreadableSource;
  std::string table;   // the source table; empty for the file as a whole
  int64_t row = 0;     // 1-based position in the table's storage order; 0 for no row
  std::string column;  // the source column; may be empty
  std::string value;   // the value as the conversion renders it; may be empty
  std::string detail;  // what else helps: the song's name, the reader's message
};

struct CheckReport {
  std::vector<Problem> problems;  // grouped by kind, in ProblemKind order

  int Count(Severity severity) const;
  // True when the conversion would fail on the source.
  bool ConversionFails() const { return Count(Severity::kError) > 0; }
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_CHECK_PROBLEM_H_
