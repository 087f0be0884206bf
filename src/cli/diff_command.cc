/*
 * Compares two catalogues and reports the differences as text, as JSON or by exit status alone.
 * RunDiffCommand opens the old side and then the new one, converting a side that is not SQLite,
 * and hands both SQLite paths to DiffCatalogues. Unless --flags is given, SetNewSongFlagApart then
 * rewrites the result, and this has to come before Equal(), FormatDiff or DiffJson look at it. One
 * cancel flag and one clock value serve the whole run. The formatters only read the CatalogueDiff,
 * so text and JSON show the same comparison.
 */
#include "cli/diff_command.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

#include "cli/convert_command.h"
#include "cli/display_output.h"
#include "cli/progress_display.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/base/error.h"
#include "conversion/diff/catalogue_file.h"
#include "conversion/platform/stop_signals.h"
#include "conversion/target/target_file.h"

namespace ktvcat::cli {
namespace {

// Texts and blobs are quoted while NULL and numbers stay bare, so a text holding the word NULL or
// the digits 12 can be told from a null or the number 12.
std::string FormatValue(const StoredValue& value) {
  switch (value.type) {
    case StoredType::kNull:
      return "NULL";
    case StoredType::kInteger:
    case StoredType::kFloat:
      return value.text;
    case StoredType::kText:
    case StoredType::kBlob:
      break;
  }
  return Quoted(value.text);
}

// The stored text of a number is parsed back, so that JSON readers get 12 and not "12". A long
// long has at least 64 bits, which covers SQLite's integers. Texts and blobs both become strings
// with their bytes as they are.
nlohmann::ordered_json JsonValue(const StoredValue& value) {
  switch (value.type) {
    case StoredType::kNull:
      return nullptr;
    case StoredType::kInteger:
      return std::strtoll(value.text.c_str(), nullptr, 10);
    case StoredType::kFloat:
      return std::strtod(value.text.c_str(), nullptr);
    case StoredType::kText:
    case StoredType::kBlob:
      break;
  }
  return value.text;
}

// With 3 rows added, none removed, 2 changed and 5 flags set apart, this gives "3 added, 0
// removed, 2 changed (and the new-song flag of 5)". The bracket is left out when no flags were set
// apart.
std::string Counts(const TableDiff& table) {
  std::string text = std::to_string(table.added.size()) + " added, " +
                     std::to_string(table.removed.size()) + " removed, " +
                     std::to_string(table.changed.size()) + " changed";
  if (!table.flag_changed.empty()) {
    text += " (and the new-song flag of " + std::to_string(table.flag_changed.size()) + ")";
  }
  return text;
}

// Adds up flag_changed over the tables; FormatDiff needs the total only for its one-line answer on
// equal catalogues.
size_t FlagChanges(const CatalogueDiff& diff) {
  size_t count = 0;
  for (const TableDiff& table : diff.tables) count += table.flag_changed.size();
  return count;
}

std::string HotCounts(const CatalogueDiff& diff) {
  return std::to_string(diff.entered.size()) + " entered, " + std::to_string(diff.left.size()) +
         " left";
}

std::string RowLine(char mark, const RowChange& row) {
  return std::string("  ") + mark + " " + row.code + " " + Quoted(row.name);
}

}  // namespace

// CLI11 keeps the addresses of these fields and writes to them while parsing, so *arguments must
// outlive the parse of `app`.
CLI::App* AddDiffCommand(CLI::App& app, DiffArguments* arguments) {
  CLI::App* command = app.add_subcommand(
      "diff", "Show what changed between two catalogues (SQLite files or Access sources)");
  command
      ->add_option("OLD", arguments->old_path,
                   "the catalogue before: a SQLite file built by ktvcat, or an Access .mdb")
      ->required();
  command->add_option("NEW", arguments->new_path, "the catalogue after, likewise")->required();
  AddNowOption(command, &arguments->now, "the local time for the new-song flag of an Access side");
  command->add_flag("--json", arguments->json, "print the comparison as one JSON object on stdout");
  command->add_flag("--flags", arguments->flags,
                    "count songs whose new-song flag (S_IFNEW) changed among the changed rows");
  CLI::Option* stat =
      command->add_flag("--stat", arguments->stat, "print the counts per table only");
  // Asking for --quiet together with --stat is a usage error. --quiet with --json is accepted, and
  // RunDiffCommand then prints nothing.
  command->add_flag("-q,--quiet", arguments->quiet, "print nothing; the exit status tells")
      ->excludes(stat);
  command->footer(
      "Songs match by S_Code, singers by SR_NUM, languages, singer types and song types by\n"
      "their code; the hot list is the first 100 rows of Ok_Song_Hot. An Access side is\n"
      "converted first, with the same rules as convert, into a temporary folder.\n"
      "The new-song flag S_IFNEW follows the clock of each conversion, not the catalogue:\n"
      "its changes are counted apart and make no difference unless --flags is given.\n"
      "Progress goes to stderr: a bar on a terminal, else one line per table.\n"
      "Exit status: 0 equal, 1 different, 2 error, 128 + the signal when cancelled\n"
      "(130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).\n\n"
      "Examples:\n"
      "  ktvcat diff /srv/ktv/song.db Song.mdb\n"
      "  ktvcat diff --now 2024-05-01T00:00:00 old.mdb new.mdb\n"
      "  ktvcat diff --stat /srv/ktv/song.db Song.mdb\n"
      "  ktvcat diff --quiet old.db new.db || echo changed\n"
      "  ktvcat diff --json old.db new.db | jq .summary\n");
  return command;
}

// Builds the whole report in memory. Each table adds its heading and rows to `text` and its counts
// to `summary`, which is printed last, so that the totals stand at the end of a long listing.
std::string FormatDiff(const CatalogueDiff& diff, bool stat_only) {
  if (diff.Equal()) {
    // Flags set apart don't make the catalogues differ, but they are still mentioned, so that a
    // reader knows that "equal" passed over them.
    const size_t flags = FlagChanges(diff);
    if (flags == 0) return TextLine("equal");
    return TextLine("equal (the new-song flag changed for " + std::to_string(flags) +
                    (flags == 1 ? " song" : " songs") + "; --flags lists them)");
  }
  std::string text;
  std::string summary;
  for (size_t t = 0; t < diff.tables.size(); ++t) {
    const TableDiff& table = diff.tables[t];
    // A table without a description goes by its SQL name, which the heading then shows twice.
    const std::string& label = table.description.empty() ? table.table : table.description;
    text +=
        TextLine(label + " (" + table.table + " by " + table.key_column + "): " + Counts(table));
    // Leaving here also skips the count of rows without a code and this table's part of the
    // summary, which is not printed with stat_only.
    if (stat_only) continue;
    for (const RowChange& row : table.added) text += TextLine(RowLine('+', row));
    for (const RowChange& row : table.removed) text += TextLine(RowLine('-', row));
    for (const RowChange& row : table.changed) {
      std::string line = RowLine('~', row) + ":";
      // The first column follows the colon after a blank and later ones follow "; ", as in
      // "S_COUNT 5 -> 7; S_LEN 3 -> 4".
      for (size_t c = 0; c < row.columns.size(); ++c) {
        const ColumnChange& change = row.columns[c];
        line += (c == 0 ? " " : "; ") + change.column + " " + FormatValue(change.old_value) +
                " -> " + FormatValue(change.new_value);
      }
      text += TextLine(line);
    }
    // Rows without a code can't be matched between the sides, so only their numbers are compared,
    // and the line appears only when these differ.
    if (table.old_without_code != table.new_without_code) {
      text += TextLine("  rows without a code: " + std::to_string(table.old_without_code) + " -> " +
                       std::to_string(table.new_without_code));
    }
    summary += (summary.empty() ? "" : "; ") + label + " " + Counts(table);
  }
  text += TextLine("hot list (first " + std::to_string(kHotListLength) +
                   " of Ok_Song_Hot): " + HotCounts(diff));
  // The headings already carry the counts, so the short form ends before the songs and the summary
  // line.
  if (stat_only) return text;
  for (const HotListMove& song : diff.entered) {
    text +=
        TextLine("  + " + song.code + " " + Quoted(song.name) + " at " + std::to_string(song.rank));
  }
  // A song that left has no place in the new list, so its rank is given as the one it had.
  for (const HotListMove& song : diff.left) {
    text += TextLine("  - " + song.code + " " + Quoted(song.name) + " (was " +
                     std::to_string(song.rank) + ")");
  }
  summary += "; hot list " + HotCounts(diff);
  text += TextLine("summary: " + summary + (diff.Equal() ? ": equal" : ": different"));
  return text;
}

// Unlike FormatDiff, this has no short form: equal catalogues give the same keys with empty lists
// and zero counts, so a script can read any key without testing "equal" first. The ordered_json
// type keeps the keys in the order they are added.
nlohmann::ordered_json DiffJson(const std::string& old_path, const std::string& new_path,
                                const CatalogueDiff& diff) {
  using Json = nlohmann::ordered_json;
  // Added and removed rows have no old and new values to set side by side, so "columns" is written
  // for changed rows only, even when it is empty.
  auto rows = [](const std::vector<RowChange>& changes, bool with_columns) {
    Json list = Json::array();
    for (const RowChange& row : changes) {
      Json entry = {{"code", row.code}, {"name", row.name}};
      if (with_columns) {
        Json columns = Json::array();
        for (const ColumnChange& change : row.columns) {
          columns.push_back({{"column", change.column},
                             {"old", JsonValue(change.old_value)},
                             {"new", JsonValue(change.new_value)}});
        }
        entry["columns"] = std::move(columns);
      }
      list.push_back(std::move(entry));
    }
    return list;
  };
  auto moves = [](const std::vector<HotListMove>& songs) {
    Json list = Json::array();
    for (const HotListMove& song : songs) {
      list.push_back({{"code", song.code}, {"name", song.name}, {"rank", song.rank}});
    }
    return list;
  };
  Json json;
  json["old"] = old_path;
  json["new"] = new_path;
  json["equal"] = diff.Equal();
  Json tables = Json::array();
  // Keyed by table name, so that a script can look up one table's counts directly; "hot_list" is
  // added beside the tables after the loop.
  Json summary = Json::object();
  for (const TableDiff& table : diff.tables) {
    tables.push_back({{"table", table.table},
                      {"key", table.key_column},
                      {"added", rows(table.added, false)},
                      {"removed", rows(table.removed, false)},
                      {"changed", rows(table.changed, true)},
                      {"old_without_code", table.old_without_code},
                      {"new_without_code", table.new_without_code},
                      {"new_song_flag_changed", table.flag_changed.size()}});
    summary[table.table] = {{"added", table.added.size()},
                            {"removed", table.removed.size()},
                            {"changed", table.changed.size()},
                            {"new_song_flag_changed", table.flag_changed.size()}};
  }
  json["tables"] = std::move(tables);
  json["hot_list"] = {
      {"length", kHotListLength}, {"entered", moves(diff.entered)}, {"left", moves(diff.left)}};
  summary["hot_list"] = {{"entered", diff.entered.size()}, {"left", diff.left.size()}};
  json["summary"] = std::move(summary);
  return json;
}

// Progress and errors go to `err` and only the result to `out`, so the output can be piped, for
// instance to a JSON reader, while a conversion shows its bar.
int RunDiffCommand(const DiffArguments& arguments, std::ostream& out, std::ostream& err,
                   bool err_is_terminal) {
  // Set up before either side is opened, because both conversions and the comparison watch this
  // one flag.
  platform::CancelOnSignals cancel;
  const ProgressStyle style = ProgressStyleFor(arguments.quiet, err_is_terminal);
  const std::chrono::milliseconds interval = RefreshInterval(style);
  // Read once for both sides. If each conversion took its own time, two Access sources could
  // differ in the new-song flag merely because the second was converted later.
  const double now = NowOptionOleDate(arguments.now);

  DisplayOutput display_output(err);
  // Opens one side, converting an Access source with convert's progress display.
  auto open = [&](const std::string& path) {
    ConversionProgress counters(ConversionProgress::ConversionLabels());
    ConversionOptions conversion;
    conversion.song_row_pause = std::chrono::milliseconds(0);
    conversion.now = [now] { return now; };
    conversion.counters = &counters;
    conversion.cancel = cancel.flag();
    // Declared after `counters`, which the display reads, so that it is destroyed first. It is
    // still alive while the return statement below builds the CatalogueFile. A SQLite side gets no
    // display, as nothing is converted.
    std::optional<ProgressDisplay> display;
    if (!IsSqliteDatabase(path) && !arguments.quiet) {
      err << TextLine("converting " + path) << std::flush;
      display.emplace(style, counters, display_output.stream(), interval, display_output.fd());
    }
    return std::make_unique<CatalogueFile>(path, conversion);
  };

  try {
    // Both objects stay alive until the comparison is over, since DiffCatalogues is given only
    // their paths and a converted side lies in a temporary folder.
    std::unique_ptr<CatalogueFile> old_file = open(arguments.old_path);
    std::unique_ptr<CatalogueFile> new_file = open(arguments.new_path);
    ConversionProgress counters(ComparedTables());
    // Declared outside the block so that the result outlives the display that runs during the
    // comparison.
    std::optional<CatalogueDiff> diff;
    {
      // The inner block ends the display before the result is printed, so that a progress bar and
      // the report don't mix on a terminal.
      std::optional<ProgressDisplay> display;
      if (!arguments.quiet) {
        display.emplace(style, counters, display_output.stream(), interval, display_output.fd());
      }
      diff = DiffCatalogues(old_file->sqlite_path(), new_file->sqlite_path(), &counters,
                            cancel.flag());
    }
    // Must run before the output and the exit status are worked out. Otherwise catalogues that
    // differ only in this flag would count as different without --flags.
    if (!arguments.flags) SetNewSongFlagApart(&*diff);
    // Tested before --json, so quiet wins when both are given.
    if (arguments.quiet) {
      // The exit status alone.
    } else if (arguments.json) {
      WriteJson(out, DiffJson(arguments.old_path, arguments.new_path, *diff));
    } else {
      out << FormatDiff(*diff, arguments.stat) << std::flush;
    }
    return diff->Equal() ? kExitOk : kExitDifferent;
  } catch (const CancelledError& e) {
    // Caught ahead of std::exception, so that a cancelled run ends with the status of its signal
    // instead of the general error status.
    err << MessageLine(e.what()) << std::flush;
    return CancelledExitStatus(cancel.signal_received());
  } catch (const std::exception& e) {
    err << MessageLine(ExceptionMessage(e)) << std::flush;
    return kExitDiffError;
  }
}

}  // namespace ktvcat::cli
