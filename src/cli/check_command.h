// `ktvcat check SOURCE.mdb`: lists every problem of a source catalogue at
// once, as the conversion would meet them: errors (the conversion would fail)
// and warnings (the catalogue would convert but be wrong), grouped by kind
// with a count per kind, one line per problem naming the table, the row's
// position in storage order, the column and the value.
//
// Exit statuses: 0 no errors (and, with --strict, no warnings), 1 otherwise,
// 130 cancelled. Usage errors (2) are CLI11's affair.

#ifndef KTVCAT_CLI_CHECK_COMMAND_H_
#define KTVCAT_CLI_CHECK_COMMAND_H_

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/report_writer.h"
#include "conversion/check/problem.h"

namespace ktvcat::cli {

struct CheckArguments {
  std::string source;
  std::string now;  // "YYYY-MM-DDThh:mm:ss" local time; empty: the local clock
  bool strict = false;
  bool json = false;
  bool summary = false;             // the counts per kind and the verdict only
  bool all = false;                 // every problem of a kind, not the first kRowsPerKind
  std::vector<std::string> ignore;  // ids of warning kinds to leave out
  std::string baseline;             // a saved check --json report; empty: none
  ProgressChoice progress = ProgressChoice::kOnTerminal;
};

// How many problems of one kind the report for people lists unless --all.
inline constexpr size_t kRowsPerKind = 5;

// What a report leaves out, and what the whole check found.
struct CheckListing {
  bool summary_only = false;      // the counts per kind and the verdict only
  bool all_rows = false;          // every problem, not the first kRowsPerKind of a kind
  bool with_baseline = false;     // the listed problems are those new since a baseline
  int ignored = 0;                // problems of ignored kinds, not listed
  int in_baseline = 0;            // problems the baseline holds, not listed
  bool conversion_fails = false;  // the verdict of the whole check, listed or not
};

// Adds the `check` subcommand to `app`, filling `*arguments` when parsed.
CLI::App* AddCheckCommand(CLI::App& app, CheckArguments* arguments);

// The report for people of the `listed` problems: per kind a heading with its
// count, then one line per problem (the first kRowsPerKind and a line with
// how many more, unless `all_rows`); then, when there are problems,
// "summary:" with the count of each kind again (the headings have scrolled
// away on a long report); a last line with the totals, what was left out
// (ignored, as in the baseline) and the verdict. With `summary_only`, the
// counts per kind and the last line alone. Each line ends in '\n' and is made
// printable (TextLine): names, values and the source path show their control
// characters and bytes that are not UTF-8 written out.
std::string FormatCheckReport(const std::string& source, const CheckReport& listed,
                              const CheckListing& listing);

// The report as JSON: {"source", "errors", "warnings", "conversion_fails",
// "not_listed": {"ignored", "in_baseline"}, "kinds": [{"kind", "severity",
// "title", "count", "problems": [{"table", "row", "column", "value",
// "detail"}]}]}, every listed problem; errors and warnings count the listed
// ones, conversion_fails is the whole check's. Row, column and value are null
// where they do not apply. Strings are exact; WriteJson makes them valid UTF-8.
nlohmann::ordered_json CheckReportJson(const std::string& source, const CheckReport& listed,
                                       const CheckListing& listing);

// Runs the check. Progress goes to `err` as convert shows it (a bar when
// `err_is_terminal`); the report to `out`. Returns the exit status.
int RunCheckCommand(const CheckArguments& arguments, std::ostream& out, std::ostream& err,
                    bool err_is_terminal);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_CHECK_COMMAND_H_
