/*
 * Defines the convert command's options and carries out one conversion. RunConvertCommand copies
 * the parsed arguments into ConversionOptions, starts signal handling and the progress display,
 * runs the job, and then reports the outcome as text or JSON. The job and the display share one
 * counters object, and the job gets the cancel flag that the signal handling provides. The display
 * is finished and its stream flushed before any final message or summary is written.
 */
#include "cli/convert_command.h"

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <vector>

#include "cli/display_output.h"
#include "cli/progress_display.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/access/libmdb_messages.h"
#include "conversion/base/error.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/run_conversion.h"
#include "conversion/platform/stop_signals.h"
#include "conversion/target/target_file.h"
#include "conversion/target/target_lock.h"

namespace ktvcat::cli {
namespace {

// A null `result` stands for failure: `success` is derived from it, and only then are `error` and
// `cancelled` added. The keys print in the order they are assigned here.
nlohmann::ordered_json JsonReport(const ConvertArguments& arguments, const ConversionResult* result,
                                  double seconds, const std::string& error, bool cancelled) {
  nlohmann::ordered_json report;
  report["source"] = arguments.source;
  report["target"] = arguments.target;
  report["success"] = result != nullptr;
  report["elapsed_seconds"] = seconds;
  // Starts as an array, so a failed run reports [] and not null.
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

// The options hold references to the fields of `*arguments`, which must therefore outlive the
// parse.
CLI::App* AddConvertCommand(CLI::App& app, ConvertArguments* arguments) {
  CLI::App* command = app.add_subcommand(
      "convert", "Rebuild a SQLite catalogue from a karaoke Access (.mdb) database");
  command->add_option("SOURCE", arguments->source, "the Access database to read (.mdb)")
      ->required();
  command
      ->add_option("TARGET", arguments->target,
                   "the SQLite file to build; an existing file is replaced only on success")
      ->required();
  AddNowOption(command, &arguments->now, "the local time that the new-song flag compares with");
  // A value outside 0 to 1000 fails the parse, so the run never sees it.
  command
      ->add_option("--row-pause-ms", arguments->row_pause_ms,
                   "pause after each song row in milliseconds, as the window does (default 0)")
      ->type_name("MS")
      ->check(CLI::Range(0, 1000));
  command->add_flag("--force", arguments->force,
                    "replace TARGET even when it is not an SQLite database (by default such a "
                    "file is left alone: SOURCE and TARGET may have been swapped)");
  command->add_flag("--wait", arguments->wait,
                    "when another run is writing TARGET, wait for it to finish (by default "
                    "fail at once)");
  command->add_flag("-q,--quiet", arguments->quiet, "print nothing but errors");
  command->add_flag("--json", arguments->json, "print the summary as one JSON object on stdout");
  command->footer(
      "Progress goes to stderr: a bar on a terminal, else one line per finished table.\n"
      "Exit status: 0 done, 1 the conversion failed, 2 usage error, 128 + the signal when\n"
      "cancelled: 130 Ctrl-C (SIGINT), 143 SIGTERM, 129 SIGHUP (the old target then stays as\n"
      "it was).\n\n"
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
  options.replace_any_file = arguments.force;
  options.wait_for_lock = arguments.wait;
  // With no --now, options.now keeps the default it was constructed with.
  if (!arguments.now.empty()) {
    // Checked when the arguments were parsed.
    const double now = NowOptionOleDate(arguments.now);
    // The value is captured by copy, so every call gives the same moment however long the run
    // takes.
    options.now = [now] { return now; };
  }
  // Declared ahead of the display that is built on it, so it is destroyed after the display.
  ConversionProgress counters(ConversionProgress::ConversionLabels());
  options.counters = &counters;

  const ProgressStyle style = ProgressStyleFor(arguments.quiet, err_is_terminal);
  const auto start = std::chrono::steady_clock::now();
  // A steady clock keeps the elapsed time right when the system time is changed during the run.
  // Counting starts before the job, so a wait inside it is included.
  auto seconds = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  DisplayOutput display_output(err);
  std::ostream& display_out = display_output.stream();

  // A single look that only decides whether to print the note; the lock may change hands right
  // after it. The waiting itself is left to the job through wait_for_lock.
  if (arguments.wait && !arguments.quiet && TargetIsLocked(arguments.target)) {
    err << MessageLine("waiting for another run to finish writing " + arguments.target)
        << std::flush;
  }

  // Optionals let both be built inside the try and still live after it: the display is finished
  // and the received signal read further down.
  std::optional<platform::CancelOnSignals> cancel;
  std::optional<ProgressDisplay> display;
  try {
    cancel.emplace();
    display.emplace(style, counters, display_out, RefreshInterval(style), display_output.fd());
  } catch (const std::system_error& e) {
    // A process limit or a small address space: no thread for the display.
    err << MessageLine(std::string("cannot start the conversion: cannot create a thread (") +
                       e.what() +
                       "); the limit on processes (ulimit -u) or on memory may be "
                       "too low")
        << std::flush;
    return kExitFailed;
  }
  options.cancel = cancel->flag();

  // Stays empty on each failure path, and the code below tests just that to tell failure from
  // success.
  std::optional<ConversionResult> result;
  std::string error;
  std::string libmdb_text;
  bool cancelled = false;
  {
    // The inner block ends this object's life before the display is finished and the messages go
    // to `err`.
    LibmdbMessages libmdb_output;  // what libmdb prints while rows are read
    // The first matching handler wins, so the specific ones come first and std::exception stays
    // last; moved up, it would swallow the cancelled state and the --force advice.
    try {
      result = RunConversion(options);
    } catch (const CancelledError& e) {
      error = e.what();
      cancelled = true;
    } catch (const NotACatalogueError& e) {
      error = std::string(e.what()) + " (give --force to replace it)";
    } catch (const ConversionError& e) {
      error = e.what();
    } catch (const std::exception& e) {
      // Not expected from the job; still reported, never taken for success.
      error = ExceptionMessage(e);
    }
    // Reached after success and failure alike, since the handlers above do not leave the function.
    libmdb_text = libmdb_output.Take();
  }
  // Taken once, before the display finishes, so that the text and the JSON give the same figure
  // without the time for the last drawing.
  const double elapsed = seconds();
  display->Finish(result ? &*result : nullptr);
  display_out.flush();
  err << LibmdbNoteLine(arguments.source, libmdb_text);

  if (!result) {
    err << MessageLine(error) << std::flush;
    // With --json a failure yields an object on stdout as well, beside the message on stderr.
    if (arguments.json) WriteJson(out, JsonReport(arguments, nullptr, elapsed, error, cancelled));
    // The status is derived from the signal: SIGTERM, number 15, gives 128 + 15 = 143.
    return cancelled ? CancelledExitStatus(cancel->signal_received()) : kExitFailed;
  }
  // --json is tested before --quiet, so giving both still prints the object.
  if (arguments.json) {
    WriteJson(out, JsonReport(arguments, &*result, elapsed, {}, false));
  } else if (!arguments.quiet) {
    // True for a run logged with 2>&1 to a file, where the per-table lines are already in the same
    // log; a bar leaves no such lines, so the summary then keeps its counts.
    const bool counts_written = style == ProgressStyle::kLines && err_is_out;
    out << FormatSummary(*result, elapsed, !counts_written) << std::flush;
  }
  return kExitOk;
}

}  // namespace ktvcat::cli
