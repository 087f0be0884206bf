// `ktvcat diff OLD NEW`: what changed between two catalogues, before one is
// shipped. Each side is a SQLite catalogue built by ktvcat, or an Access
// source that is converted on the fly with the same job (into a private
// temporary folder). Lists per table the rows added, removed and changed by
// code (naming the changed columns), the songs that entered or left the top
// of the hot list, and a summary line with the counts. The new-song flag,
// which follows the clock of each conversion, is counted apart unless
// --flags asks for its changes among the others. --stat prints the counts
// alone, --quiet nothing; equal catalogues print one short line.
//
// Exit statuses, as diff and cmp: 0 equal, 1 different, 2 an error (a file
// that cannot be read or converted, or a usage error); 130 cancelled.

#ifndef KTVCAT_CLI_DIFF_COMMAND_H_
#define KTVCAT_CLI_DIFF_COMMAND_H_

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "cli/report_writer.h"
#include "conversion/diff/catalogue_diff.h"

namespace ktvcat::cli {

struct DiffArguments {
  std::string old_path;
  std::string new_path;
  std::string now;  // for the new-song flag of an Access side; empty: the local clock
  bool json = false;
  bool flags = false;  // count changes of the new-song flag among the changed rows
  bool quiet = false;  // print nothing, the exit status says it
  bool stat = false;   // the counts per table only
  ProgressChoice progress = ProgressChoice::kOnTerminal;
};

// Adds the `diff` subcommand to `app`, filling `*arguments` when parsed.
CLI::App* AddDiffCommand(CLI::App& app, DiffArguments* arguments);

// The comparison for people: per table a heading with its counts (and the
// songs whose new-song flag alone changed, when set apart), then one line per
// row ("+" added, "-" removed, "~" changed with each changed column's old and
// new value); the hot list; a last summary line. With `stat_only` the
// headings and the hot list's counts alone. Equal catalogues give one line,
// "equal" (with the count of new-song flags that changed, if any). Lines end
// in '\n' and are made printable (TextLine): names and values show their
// control characters and bytes that are not UTF-8 written out.
std::string FormatDiff(const CatalogueDiff& diff, bool stat_only = false);

// The comparison as JSON: {"old", "new", "equal", "tables": [{"table", "key",
// "added": [{"code", "name"}], "removed": [...], "changed": [{"code", "name",
// "columns": [{"column", "old", "new"}]}], "old_without_code",
// "new_without_code", "new_song_flag_changed"}], "hot_list": {"length", "entered": [{"code",
// "name", "rank"}], "left": [...]}, "summary": {TABLE: {"added", "removed", "changed",
// "new_song_flag_changed"}, ..., "hot_list": {"entered", "left"}}}. Values are JSON numbers,
// strings or null as SQLite stores them; strings are exact, WriteJson makes
// them valid UTF-8.
nlohmann::ordered_json DiffJson(const std::string& old_path, const std::string& new_path,
                                const CatalogueDiff& diff);

// Runs the comparison. Progress goes to `err` as convert shows it (a bar when
// `err_is_terminal`); the result to `out`. Returns the exit status.
int RunDiffCommand(const DiffArguments& arguments, std::ostream& out, std::ostream& err,
                   bool err_is_terminal);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_DIFF_COMMAND_H_
