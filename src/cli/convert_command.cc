#include "cli/convert_command.h"

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/cancel_signal.h"
#include "cli/progress_display.h"
#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/run_conversion.h"

namespace ktvcat::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitCancelled = 130;

// How often the bar is redrawn, and how often line mode looks for finished tables
// (often, so that even a short table is seen with its count; a poll costs three
// atomic loads).
constexpr std::chrono::milliseconds kBarInterval{200};
constexpr std::chrono::milliseconds kLinesInterval{20};

std::vector<std::string> PlanTableNames() {
  std::vector<std::string> names;
  ForEachPlanEntry([&](const auto& entry) { names.emplace_back(entry.target_table); });
  return names;
}

std::string CheckNow(const std::string& text) {
  if (ParseIsoDateTime(text)) return {};
  return "expected a local date and time as YYYY-MM-DDThh:mm:ss, got \"" + text + "\"";
}

nlohmann::ordered_json JsonReport(const ConvertArguments& arguments, const ConversionResult* result,
                                  double seconds, const std::string& error, bool cancelled) {
  nlohmann::ordered_json report;
  report["source"] = arguments.source;
  report["target"] = arguments.target;
  report["success"] = result != nullptr;
  report["elapsed_seconds"] = seconds;
  nlohmann::ordered_json tables = nlohmann::ordered_json::array();
  if (result != nullptr) {
    for (const TableSummary& table : result->tables) {
      tables.push_back({{"name", table.name}, {"rows", table.rows}});
    }
  }
  report["tables"] = std::move(tables);
  if (result == nullptr) {
    report["error"] = error;
    report["cancelled"] = cancelled;
  }
  return report;
}

}  // namespace

CLI::App* AddConvertCommand(CLI::App& app, ConvertArguments* arguments) {
  CLI::App* command = app.add_subcommand(
      "convert", "Rebuild a SQLite catalogue from a karaoke Access (.mdb) database");
  command->add_option("SOURCE", arguments->source, "the Access database to read (.mdb)")
      ->required();
  command
      ->add_option("TARGET", arguments->target,
                   "the SQLite file to build; an existing file is replaced only on success")
      ->required();
  command
      ->add_option("--now", arguments->now,
                   "the local time that the new-song flag compares with, as "
                   "YYYY-MM-DDThh:mm:ss (default: the local clock)")
      ->check(CLI::Validator(CheckNow, "YYYY-MM-DDThh:mm:ss", "local date and time"));
  command
      ->add_option("--row-pause-ms", arguments->row_pause_ms,
                   "pause after each song row in milliseconds, as the window does (default 0)")
      ->check(CLI::Range(0, 1000));
  command->add_flag("-q,--quiet", arguments->quiet, "print nothing but errors");
  command->add_flag("--json", arguments->json, "print the summary as one JSON object on stdout");
  command->footer(
      "Progress goes to stderr: a bar on a terminal, else one line per finished table.\n"
      "Exit status: 0 done, 1 the conversion failed, 2 usage error, 130 cancelled (Ctrl-C or\n"
      "SIGTERM; the old target then stays as it was).\n\n"
      "Examples:\n"
      "  ktvcat convert Song.mdb song.db\n"
      "  ktvcat convert --now 2024-05-01T00:00:00 --json Song.mdb song.db > summary.json\n"
      "  ktvcat convert --quiet Song.mdb /srv/ktv/song.db || echo failed\n");
  return command;
}

int RunConvertCommand(const ConvertArguments& arguments, std::ostream& out, std::ostream& err,
                      bool err_is_terminal, bool err_is_out) {
  ConversionOptions options;
  options.source_path = arguments.source;
  options.target_path = arguments.target;
  options.song_row_pause = std::chrono::milliseconds(arguments.row_pause_ms);
  if (!arguments.now.empty()) {
    // Checked when the arguments were parsed.
    const double now = OleDateFromCivil(*ParseIsoDateTime(arguments.now));
    options.now = [now] { return now; };
  }
  ConversionProgress counters;
  options.counters = &counters;
  CancelOnSignals cancel;
  options.cancel = cancel.flag();

  const ProgressStyle style = arguments.quiet   ? ProgressStyle::kNone
                              : err_is_terminal ? ProgressStyle::kBar
                                                : ProgressStyle::kLines;
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  ProgressDisplay display(style, counters, PlanTableNames(), err,
                          style == ProgressStyle::kBar ? kBarInterval : kLinesInterval);
  std::optional<ConversionResult> result;
  std::string error;
  bool cancelled = false;
  try {
    result = RunConversion(options);
  } catch (const CancelledError& e) {
    error = e.what();
    cancelled = true;
  } catch (const ConversionError& e) {
    error = e.what();
  } catch (const std::exception& e) {
    // Not expected from the job; still reported, never taken for success.
    error = e.what();
  }
  const double elapsed = seconds();
  display.Finish(result ? &*result : nullptr);

  if (!result) {
    err << "ktvcat: " << error << "\n" << std::flush;
    if (arguments.json) {
      out << JsonReport(arguments, nullptr, elapsed, error, cancelled).dump(2) << "\n"
          << std::flush;
    }
    return cancelled ? kExitCancelled : kExitFailed;
  }
  if (arguments.json) {
    out << JsonReport(arguments, &*result, elapsed, {}, false).dump(2) << "\n" << std::flush;
  } else if (!arguments.quiet) {
    const bool counts_written = style == ProgressStyle::kLines && err_is_out;
    out << FormatSummary(*result, elapsed, !counts_written) << std::flush;
  }
  return kExitOk;
}

}  // namespace ktvcat::cli
