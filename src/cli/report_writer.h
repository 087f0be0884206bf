// What the commands of ktvcat share in what they write and how they end:
// exit statuses, how often the progress display refreshes, the --now option,
// and the two forms of a report.
//
// Text for people: every line goes through TextLine, which writes out control
// characters as PrintableText does, so that a song's name holding an escape
// sequence or a line break can neither drive the terminal nor forge a line of
// the report. JSON for programs: WriteJson keeps every value exact (JSON
// escapes control characters itself) but must write valid UTF-8.
//
// One rule for bytes that are not UTF-8, in paths and values, in text and
// JSON alike: each is written as the four characters \xHH (its value in
// lowercase hex), and the rest of the text is kept. A report never fails on
// such bytes.

#ifndef KTVCAT_CLI_REPORT_WRITER_H_
#define KTVCAT_CLI_REPORT_WRITER_H_

#include <CLI/CLI.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

#include "cli/progress_display.h"

namespace ktvcat::cli {

// Exit statuses. 1 and 2 mean what each command's help says: convert,
// inspect and export fail with 1; check finds problems with 1; diff finds
// differences with 1 and errors with 2, as diff and cmp do.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitProblems = 1;
inline constexpr int kExitDifferent = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDiffError = 2;

// The exit status of a run cancelled by signal `signal_number`: 128 + the
// signal, as shells report it (130 SIGINT, 143 SIGTERM, 129 SIGHUP). 0, a
// cancel without a signal, counts as SIGINT.
int CancelledExitStatus(int signal_number);

// The progress display of a run: none when `quiet`, a bar when stderr is a
// terminal, else one line per table.
ProgressStyle ProgressStyleFor(bool quiet, bool err_is_terminal);

// Whether a report command (check, diff) shows its progress, as git does:
// on a terminal only unless asked (--progress, --no-progress).
enum class ProgressChoice { kOnTerminal, kAlways, kNever };

// The progress display of a report command: kOnTerminal gives a bar on a
// terminal and nothing elsewhere (a scheduled job's mail stays clean);
// kAlways a bar on a terminal, else one line per table; kNever nothing.
ProgressStyle ProgressStyleFor(ProgressChoice choice, bool err_is_terminal);

// Adds --progress and --no-progress (each excluding the other) to `command`,
// setting `*choice`.
void AddProgressOptions(CLI::App* command, ProgressChoice* choice);

// How often a display of `style` looks at the counters: the bar is redrawn
// five times a second; line mode looks often, so that even a short table is
// seen with its count (a look costs three atomic loads).
std::chrono::milliseconds RefreshInterval(ProgressStyle style);

// The check of a --now value: empty when `text` is a local date and time as
// YYYY-MM-DDThh:mm:ss, else what is wrong. For CLI11 validators.
std::string CheckNowOption(const std::string& text);

// Adds the --now option, checked by CheckNowOption, to `command`. Its help
// text is `purpose` ("the local time that ...") followed by the format.
CLI::Option* AddNowOption(CLI::App* command, std::string* now, const std::string& purpose);

// The OLE date of a checked --now value; the local clock when it is empty.
double NowOptionOleDate(const std::string& text);

// `text` in double quotes, as reports show names and values, with a quote
// or backslash inside it after a backslash (say \"hi\"), so that the quotes
// mark where a value begins and ends; a TextLine makes it printable.
std::string Quoted(std::string_view text);

// One line of a report for people: `text` with its control characters and
// the bytes that are not UTF-8 written out (PrintableText), then '\n'.
std::string TextLine(std::string_view text);

// `report` as JSON text, indented by two blanks, without a line end: every
// string and key as valid UTF-8, its bytes that are not UTF-8 written as
// \xHH; never throws for the bytes of a string.
std::string JsonText(nlohmann::ordered_json report);

// Writes JsonText(report) and a line end to `out`, and flushes it.
void WriteJson(std::ostream& out, nlohmann::ordered_json report);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_REPORT_WRITER_H_
