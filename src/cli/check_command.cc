/*
 * Checks a source database and reports its problems as text or JSON, with progress on the error
 * stream. RunCheckCommand shares one set of counters between CheckSource, which receives them in
 * its options, and the display that shows them, then passes the finished report to one of the two
 * formatters. Both formatters walk the problems through ForEachKind and therefore group them
 * alike. The exit status is worked out from the report itself, so neither --json nor --summary
 * changes it.
 */
#include "cli/check_command.h"

#include "cli/display_output.h"
#include "cli/progress_display.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/base/error.h"
#include "conversion/check/source_check.h"
#include "conversion/platform/stop_signals.h"

namespace ktvcat::cli {
namespace {

// Only a count of exactly 1 takes the singular: 0 gives \"0 errors\", 1 gives \"1 error\".
std::string Plural(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Leaves out each part that is empty, and the row when it is 0 or less. Table \"A\", row 12,
// column \"B\" and detail \"no text\" with no value make \"  A row 12, B: no text\"; without a
// table the line speaks of \"the file\".
std::string FormatProblem(const Problem& problem) {
  std::string line = "  ";
  line += problem.table.empty() ? "the file" : problem.table;
  if (problem.row > 0) line += " row " + std::to_string(problem.row);
  if (!problem.column.empty()) line += ", " + problem.column;
  if (!problem.value.empty()) line += " = " + Quoted(problem.value);
  if (!problem.detail.empty()) line += ": " + problem.detail;
  return TextLine(line);
}

// Calls `group(kind, first, last)` for each run of problems of one kind.
template <typename Group>
void ForEachKind(const CheckReport& report, Group group) {
  // Only neighbours are grouped, so the report must hold problems of one kind next to each other,
  // or a kind would come up twice. Ranges are half-open: kinds X, X, Y give (X, 0, 2) and then (Y,
  // 2, 3), and an empty report makes no call.
  const auto& problems = report.problems;
  for (size_t first = 0; first < problems.size();) {
    size_t last = first;
    while (last < problems.size() && problems[last].kind == problems[first].kind) ++last;
    group(problems[first].kind, first, last);
    first = last;
  }
}

}  // namespace

CLI::App* AddCheckCommand(CLI::App& app, CheckArguments* arguments) {
  CLI::App* command = app.add_subcommand(
      "check", "List every problem of a karaoke Access (.mdb) database before converting it");
  command->add_option("SOURCE", arguments->source, "the Access database to check (.mdb)")
      ->required();
  AddNowOption(command, &arguments->now,
               "the local time after which an input date is in the future");
  command->add_flag("--strict", arguments->strict, "exit with status 1 on warnings too");
  CLI::Option* json =
      command->add_flag("--json", arguments->json, "print the report as one JSON object on stdout");
  // The parser refuses --summary together with --json, so RunCheckCommand need not decide between
  // them.
  command
      ->add_flag("--summary", arguments->summary, "print the counts per kind and the verdict only")
      ->excludes(json);
  command->footer(
      "Errors are what makes convert fail: a missing table or column, a column type the\n"
      "conversion cannot use, a duplicate code in a table with a key, a value that cannot\n"
      "be read. Warnings are what converts but is wrong: songs whose singer, language or\n"
      "song type is unknown (or the singer hidden), songs without code or name, input\n"
      "dates in the future, duplicate codes in OK_Songer. Rows are counted in each\n"
      "table's storage order (as Access lists them without sorting), from 1.\n"
      "Progress goes to stderr: a bar on a terminal, else one line per table.\n"
      "Exit status: 0 no errors (with --strict: no problems), 1 otherwise, 2 usage error,\n"
      "128 + the signal when cancelled (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n\n"
      "Examples:\n"
      "  ktvcat check Song.mdb\n"
      "  ktvcat check --summary Song.mdb\n"
      "  ktvcat check --strict Song.mdb && ktvcat convert Song.mdb song.db\n"
      "  ktvcat check --json Song.mdb | jq '.kinds[] | {kind, count}'\n");
  return command;
}

// Builds the details and the summary in one pass: each heading goes into `counts`, and into `text`
// with its problems unless only the summary is wanted. The summary is appended after the details,
// and the verdict comes last.
std::string FormatCheckReport(const std::string& source, const CheckReport& report,
                              bool summary_only) {
  std::string text;
  std::string counts;
  ForEachKind(report, [&](ProblemKind kind, size_t first, size_t last) {
    const ProblemKindInfo& info = InfoOf(kind);
    const std::string heading =
        TextLine(std::string(SeverityName(info.severity)) + ": " + std::string(info.title) + ": " +
                 std::to_string(last - first));
    counts += "  " + heading;
    // The count has been recorded by now, so leaving here drops only the detailed lines.
    if (summary_only) return;
    text += heading;
    for (size_t i = first; i < last; ++i) text += FormatProblem(report.problems[i]);
  });
  // With no problems there is no summary heading, and the verdict is the whole report.
  if (!counts.empty()) text += "summary:\n" + counts;
  const int errors = report.Count(Severity::kError);
  const int warnings = report.Count(Severity::kWarning);
  std::string verdict = source + ": ";
  if (errors == 0 && warnings == 0) {
    verdict += "no problems found";
  } else {
    // Errors alone decide the forecast. For \"a.mdb\" with 0 errors and 2 warnings this gives
    // \"a.mdb: 0 errors, 2 warnings; convert would succeed (rows count in storage order)\".
    verdict += Plural(errors, "error", "errors") + ", " + Plural(warnings, "warning", "warnings") +
               (errors > 0 ? "; convert would fail" : "; convert would succeed") +
               " (rows count in storage order)";
  }
  return text + TextLine(verdict);
}

// The ordered JSON type keeps keys in the order they are added here. ReadCheckBaseline reads
// \"kinds\", \"kind\", \"problems\" and the four text fields back, so renaming one of them breaks
// saved baselines.
nlohmann::ordered_json CheckReportJson(const std::string& source, const CheckReport& report) {
  nlohmann::ordered_json json;
  json["source"] = source;
  json["errors"] = report.Count(Severity::kError);
  json["warnings"] = report.Count(Severity::kWarning);
  json["conversion_fails"] = report.ConversionFails();
  nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
  // Empty text becomes null, so a reader can tell that a field does not apply; \"detail\" bypasses
  // this and stays a string even when empty.
  auto or_null = [](const std::string& text) -> nlohmann::ordered_json {
    if (text.empty()) return nullptr;
    return text;
  };
  ForEachKind(report, [&](ProblemKind kind, size_t first, size_t last) {
    const ProblemKindInfo& info = InfoOf(kind);
    nlohmann::ordered_json problems = nlohmann::ordered_json::array();
    for (size_t i = first; i < last; ++i) {
      const Problem& problem = report.problems[i];
      nlohmann::ordered_json entry;
      entry["table"] = or_null(problem.table);
      // Rows count from 1, so 0 means the problem belongs to no single row and is written as null.
      entry["row"] = problem.row > 0 ? nlohmann::ordered_json(problem.row) : nullptr;
      entry["column"] = or_null(problem.column);
      entry["value"] = or_null(problem.value);
      entry["detail"] = problem.detail;
      problems.push_back(std::move(entry));
    }
    // A braced list of key and value pairs becomes a JSON object; `count` equals the length of its
    // \"problems\" list.
    kinds.push_back({{"kind", info.id},
                     {"severity", SeverityName(info.severity)},
                     {"title", info.title},
                     {"count", last - first},
                     {"problems", std::move(problems)}});
  });
  json["kinds"] = std::move(kinds);
  return json;
}

int RunCheckCommand(const CheckArguments& arguments, std::ostream& out, std::ostream& err,
                    bool err_is_terminal) {
  // Declared before the display, which is given these counters, so they are destroyed after it.
  ConversionProgress counters(CheckedTables());
  // Lives until the function returns, since the check polls its flag and the cancelled path asks
  // it which signal arrived.
  platform::CancelOnSignals cancel;
  CheckOptions options;
  options.source_path = arguments.source;
  options.now = NowOptionOleDate(arguments.now);
  options.counters = &counters;
  options.cancel = cancel.flag();

  const ProgressStyle style = ProgressStyleFor(/*quiet=*/false, err_is_terminal);
  DisplayOutput display_output(err);
  ProgressDisplay display(style, counters, display_output.stream(), RefreshInterval(style),
                          display_output.fd());
  CheckReport report;
  try {
    report = CheckSource(options);
  } catch (const CancelledError& e) {
    // The display is finished before anything else is written, on this path and the others, so
    // that progress output does not mix with the message or report.
    display.Finish(nullptr);
    err << MessageLine(e.what()) << std::flush;
    // The status comes from the signal: SIGINT is number 2, which gives 130.
    return CancelledExitStatus(cancel.signal_received());
  } catch (const std::exception& e) {
    // The source changed while it was read, or a limit was reached.
    display.Finish(nullptr);
    err << MessageLine(ExceptionMessage(e)) << std::flush;
    return kExitFailed;
  }
  display.Finish(nullptr);

  if (arguments.json) {
    WriteJson(out, CheckReportJson(arguments.source, report));
  } else {
    out << FormatCheckReport(arguments.source, report, arguments.summary) << std::flush;
  }
  // Errors fail the command with or without --strict; warnings count only with it.
  const bool fails =
      report.ConversionFails() || (arguments.strict && report.Count(Severity::kWarning) > 0);
  return fails ? kExitProblems : kExitOk;
}

}  // namespace ktvcat::cli
