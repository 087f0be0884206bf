#include "cli/check_command.h"

#include <optional>

#include "cli/check_baseline.h"
#include "cli/display_output.h"
#include "cli/progress_display.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/access/libmdb_messages.h"
#include "conversion/base/error.h"
#include "conversion/base/printable.h"
#include "conversion/check/report_filter.h"
#include "conversion/check/source_check.h"
#include "conversion/platform/stop_signals.h"

namespace ktvcat::cli {
namespace {

std::string Plural(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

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
  const auto& problems = report.problems;
  for (size_t first = 0; first < problems.size();) {
    size_t last = first;
    while (last < problems.size() && problems[last].kind == problems[first].kind) ++last;
    group(problems[first].kind, first, last);
    first = last;
  }
}

// The kinds for --help: "  hidden_singer (warning): singer code of ...".
std::string KindList() {
  std::string list = "Kinds (--ignore takes the warnings' ids):\n";
  for (int k = 0; k < kProblemKindCount; ++k) {
    const ProblemKindInfo& info = InfoOf(static_cast<ProblemKind>(k));
    list += "  " + std::string(info.id) + " (" + std::string(SeverityName(info.severity)) +
            "): " + std::string(info.title) + "\n";
  }
  return list;
}

// The check of an --ignore value: empty when it names a warning kind.
std::string CheckIgnoredKind(const std::string& id) {
  const std::optional<ProblemKind> kind = ProblemKindById(id);
  if (!kind) return "no kind of problem is called \"" + id + "\" (ktvcat help check lists them)";
  if (!Ignorable(*kind)) {
    return "\"" + id + "\" is an error: convert fails on it, so it cannot be ignored";
  }
  return {};
}

// `problem` with its texts as a saved JSON report holds them, to compare
// with a baseline.
Problem AsSaved(Problem problem) {
  for (std::string* text : {&problem.table, &problem.column, &problem.value, &problem.detail}) {
    *text = Utf8WithBadBytesEscaped(*text);
  }
  return problem;
}

std::string NotListed(const CheckListing& listing) {
  std::string parts;
  if (listing.in_baseline > 0) parts += std::to_string(listing.in_baseline) + " as in the baseline";
  if (listing.ignored > 0) {
    parts += (parts.empty() ? "" : ", ") + std::to_string(listing.ignored) + " ignored";
  }
  return parts.empty() ? parts : " (not listed: " + parts + ")";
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
  command
      ->add_flag("--summary", arguments->summary, "print the counts per kind and the verdict only")
      ->excludes(json);
  command->add_flag(
      "--all", arguments->all,
      "list every problem of a kind, not only the first " + std::to_string(kRowsPerKind));
  command
      ->add_option("--ignore", arguments->ignore,
                   "leave out the warnings of this kind (repeat it, or separate kinds by commas)")
      ->type_name("KIND")
      ->delimiter(',')
      ->check(CheckIgnoredKind);
  command
      ->add_option("--baseline", arguments->baseline,
                   "list only the problems that this saved report (check --json > FILE) does "
                   "not hold")
      ->type_name("FILE");
  AddProgressOptions(command, &arguments->progress);
  command->footer(
      "Errors are what makes convert fail: a missing table or column, a column type the\n"
      "conversion cannot use, a duplicate code in a table with a key, a value that cannot\n"
      "be read. Warnings are what converts but is wrong: songs whose singer, language or\n"
      "song type is unknown (or the singer hidden), songs without code or name, input\n"
      "dates in the future, duplicate codes in OK_Songer. Rows are counted in each\n"
      "table's storage order (as Access lists them without sorting), from 1; a kind lists\n"
      "its first " +
      std::to_string(kRowsPerKind) +
      " problems and how many more (--all: every one).\n"
      "--baseline compares problems by kind, table, column, value and detail, not by row.\n"
      "Progress goes to stderr, on a terminal only: a bar (--progress: also elsewhere, one\n"
      "line per table; --no-progress: never).\n"
      "Exit status: 0 no errors (with --strict: no problems), 1 otherwise, 2 usage error,\n"
      "128 + the signal when cancelled (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n\n"
      "Examples:\n"
      "  ktvcat check Song.mdb\n"
      "  ktvcat check --summary Song.mdb\n"
      "  ktvcat check --strict Song.mdb && ktvcat convert Song.mdb song.db\n"
      "  ktvcat check --json Song.mdb | jq '.kinds[] | {kind, count}'\n"
      "  ktvcat check --json Song.mdb > known.json; ktvcat check --baseline known.json Song.mdb\n"
      "  ktvcat check --ignore hidden_singer,future_input_date Song.mdb\n\n" +
      KindList());
  return command;
}

std::string FormatCheckReport(const std::string& source, const CheckReport& report,
                              const CheckListing& listing) {
  std::string text;
  std::string counts;
  ForEachKind(report, [&](ProblemKind kind, size_t first, size_t last) {
    const ProblemKindInfo& info = InfoOf(kind);
    const std::string heading =
        TextLine(std::string(SeverityName(info.severity)) + ": " + std::string(info.title) + ": " +
                 std::to_string(last - first));
    counts += "  " + heading;
    if (listing.summary_only) return;
    text += heading;
    const size_t shown = listing.all_rows ? last : std::min(last, first + kRowsPerKind);
    for (size_t i = first; i < shown; ++i) text += FormatProblem(report.problems[i]);
    if (shown < last) {
      text += "  ... " + std::to_string(last - shown) + " more (--all lists every one)\n";
    }
  });
  if (!counts.empty()) text += "summary:\n" + counts;
  const int errors = report.Count(Severity::kError);
  const int warnings = report.Count(Severity::kWarning);
  std::string verdict = source + ": ";
  const std::string since = listing.with_baseline ? " new since the baseline" : "";
  if (errors == 0 && warnings == 0 && !listing.conversion_fails) {
    verdict += (listing.with_baseline ? "no new problems found" : "no problems found") +
               NotListed(listing);
  } else {
    verdict += Plural(errors, "error", "errors") + ", " + Plural(warnings, "warning", "warnings") +
               since + NotListed(listing) +
               (listing.conversion_fails ? "; convert would fail" : "; convert would succeed") +
               " (rows count in storage order)";
  }
  return text + TextLine(verdict);
}

nlohmann::ordered_json CheckReportJson(const std::string& source, const CheckReport& report,
                                       const CheckListing& listing) {
  nlohmann::ordered_json json;
  json["source"] = source;
  json["errors"] = report.Count(Severity::kError);
  json["warnings"] = report.Count(Severity::kWarning);
  json["conversion_fails"] = listing.conversion_fails;
  json["not_listed"] = {{"ignored", listing.ignored}, {"in_baseline", listing.in_baseline}};
  nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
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
      entry["row"] = problem.row > 0 ? nlohmann::ordered_json(problem.row) : nullptr;
      entry["column"] = or_null(problem.column);
      entry["value"] = or_null(problem.value);
      entry["detail"] = problem.detail;
      problems.push_back(std::move(entry));
    }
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
  ReportFilter filter;
  for (const std::string& id : arguments.ignore) filter.ignored.insert(*ProblemKindById(id));
  if (!arguments.baseline.empty()) {
    try {
      filter.baseline = ReadCheckBaseline(arguments.baseline);
    } catch (const std::exception& e) {
      err << MessageLine(e.what()) << std::flush;
      return kExitUsage;
    }
  }
  ConversionProgress counters(CheckedTables());
  platform::CancelOnSignals cancel;
  CheckOptions options;
  options.source_path = arguments.source;
  options.now = NowOptionOleDate(arguments.now);
  options.counters = &counters;
  options.cancel = cancel.flag();

  const ProgressStyle style = ProgressStyleFor(arguments.progress, err_is_terminal);
  DisplayOutput display_output(err);
  ProgressDisplay display(style, counters, display_output.stream(), RefreshInterval(style),
                          display_output.fd());
  CheckReport report;
  std::optional<std::string> failure;
  bool cancelled = false;
  std::string libmdb_text;
  {
    LibmdbMessages libmdb_output;  // what libmdb prints while the source is read
    try {
      report = CheckSource(options);
    } catch (const CancelledError& e) {
      failure = e.what();
      cancelled = true;
    } catch (const std::exception& e) {
      // The source changed while it was read, or a limit was reached.
      failure = ExceptionMessage(e);
    }
    libmdb_text = libmdb_output.Take();
  }
  // A request to stop fails libmdb's reads, which the check would otherwise
  // list as problems of the source: the report is not one of the whole file.
  if (cancel.flag()->load()) {
    failure = CancelledError().what();
    cancelled = true;
  }
  display.Finish(nullptr);
  err << LibmdbNoteLine(arguments.source, libmdb_text);
  if (failure) {
    err << MessageLine(*failure) << std::flush;
    return cancelled ? CancelledExitStatus(cancel.signal_received()) : kExitFailed;
  }

  // A baseline holds the texts as saved; the problems listed keep their own.
  CheckReport comparable;
  for (const Problem& problem : report.problems) comparable.problems.push_back(AsSaved(problem));
  const FilteredReport filtered = FilterReport(comparable, filter);
  CheckReport listed;
  for (size_t position : filtered.listed_positions) {
    listed.problems.push_back(report.problems[position]);
  }
  const CheckListing listing{.summary_only = arguments.summary,
                             .all_rows = arguments.all,
                             .with_baseline = !arguments.baseline.empty(),
                             .ignored = filtered.ignored,
                             .in_baseline = filtered.in_baseline,
                             .conversion_fails = report.ConversionFails()};
  if (arguments.json) {
    WriteJson(out, CheckReportJson(arguments.source, listed, listing));
  } else {
    out << FormatCheckReport(arguments.source, listed, listing) << std::flush;
  }
  // Warnings count under --strict when they are listed: known ones do not.
  const bool fails =
      report.ConversionFails() || (arguments.strict && listed.Count(Severity::kWarning) > 0);
  return fails ? kExitProblems : kExitOk;
}

}  // namespace ktvcat::cli
