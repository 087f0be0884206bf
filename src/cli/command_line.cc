/*
 * Turns an argument list into the run of one command and its exit status. The constructor builds a
 * CLI11 app whose options write into this object's argument members. Run screens the first word,
 * has CLI11 parse the whole list and maps its exceptions to help, version or a usage error.
 * RunParsed relies on that parse: the parsed() flags and the filled members tell it which input
 * files to compare with the output streams and which command to start. The free functions word the
 * suggestions for an unknown command.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <numeric>

#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/base/ascii.h"
#include "conversion/job/output_guard.h"

namespace ktvcat::cli {
namespace {

// Levenshtein distance kept in one row: after round i, row[j] is the cost of turning the first i
// characters of `a` into the first j of `b`. "chekc" against "check" gives 2, as a swap of
// neighbours has no step of its own.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    // The value up and to the left, saved because row[0] and later each row[j] are overwritten in
    // place.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const bool same = AsciiToLower(a[i - 1]) == AsciiToLower(b[j - 1]);
      // The cheapest of dropping a character of `a`, inserting one of `b`, or pairing the two,
      // which costs nothing when they match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// An empty filter makes CLI11 return every registered subcommand; without the argument it would
// return only the parsed ones.
std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  return names;
}

}  // namespace

// min_element keeps the first of equal distances, so the order in which the commands were added
// settles ties. It returns the end iterator for an empty list, which must not be dereferenced.
std::string ClosestName(std::string_view word, const std::vector<std::string>& names) {
  return *std::min_element(names.begin(), names.end(), [word](const auto& a, const auto& b) {
    return EditDistance(word, a) < EditDistance(word, b);
  });
}

namespace {

bool EndsWithIgnoringCase(std::string_view text, std::string_view end) {
  // The length is compared first because the subtraction would wrap around for a `text` shorter
  // than `end`.
  return text.size() >= end.size() &&
         EqualsIgnoringAsciiCase(text.substr(text.size() - end.size()), end);
}

bool IsAccessFileName(std::string_view name) {
  for (std::string_view extension : {".mdb", ".accdb", ".mde", ".accde"}) {
    if (EndsWithIgnoringCase(name, extension)) return true;
  }
  return false;
}

// `word` as a POSIX shell reads it back: in single quotes unless it is plain.
std::string ShellWord(const std::string& word) {
  // An empty word counts as not plain: without quotes the shell would drop it from the command.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-./:=+@%,") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Reads args[0] unchecked, so `args` must hold at least one word; Run calls it only then.
std::string UnknownCommandHint(const std::vector<std::string>& args,
                               const std::vector<std::string>& names) {
  const std::string quoted = "unknown command \"" + args[0] + "\"";
  std::vector<std::string> files(args.begin(), args.end());
  if (files.size() == 2 && !IsAccessFileName(files[0]) && IsAccessFileName(files[1])) {
    std::swap(files[0], files[1]);  // the window's order: TARGET SOURCE
  }
  // One or two words may be a file pair; with three or more, the hint falls through to the closest
  // command name.
  if (files.size() <= 2 && IsAccessFileName(files[0])) {
    std::string command = "ktvcat convert";
    for (const std::string& file : files) command += " " + ShellWord(file);
    // convert requires a target, so a lone source gets a placeholder to complete the command line.
    if (files.size() == 1) command += " TARGET.db";
    return quoted + "; to convert an Access file, run: " + command;
  }
  if (files.size() == 2 && EndsWithIgnoringCase(files[0], ".db") &&
      EndsWithIgnoringCase(files[1], ".db")) {
    return quoted + "; to compare two catalogues, run: ktvcat diff " + ShellWord(files[0]) + " " +
           ShellWord(files[1]);
  }
  return quoted + "; did you mean \"" + ClosestName(args[0], names) + "\"?";
}

CommandLine::CommandLine()
    : app_(
          "ktvcat: rebuilds a karaoke (KTV) song catalogue from a Microsoft Access (.mdb) "
          "database into a fresh SQLite file",
          "ktvcat") {
  // Options are "-x" and "--name" everywhere: CLI11 would take "/name" for
  // an option on Windows, where it is an absolute path (a source on the
  // current drive). Set before the commands are added, which inherit it.
  app_.allow_windows_style_options(false);
  // The two literals are joined at compile time, so KTVCAT_VERSION must be a string literal.
  app_.set_version_flag("-V,--version", "ktvcat " KTVCAT_VERSION);
  app_.require_subcommand(1);
  app_.footer(
      "Run \"ktvcat help COMMAND\" or \"ktvcat COMMAND --help\" for a command's options and "
      "examples.\n\n"
      "Examples:\n"
      "  ktvcat convert Song.mdb song.db\n"
      "  ktvcat inspect Song.mdb\n"
      "  ktvcat export Song.mdb OK_Language --format jsonl\n"
      "  ktvcat check Song.mdb\n"
      "  ktvcat diff /srv/ktv/song.db Song.mdb\n");
  // Each command keeps pointers into this object's members, which ties the app to this instance;
  // the deleted copy operations keep it so. The returned pointers are what RunParsed asks for
  // parsed().
  convert_command_ = AddConvertCommand(app_, &convert_);
  describe_command_ = AddDescribeCommand(app_, &inspect_);
  export_command_ = AddExportCommand(app_, &export_);
  check_command_ = AddCheckCommand(app_, &check_);
  diff_command_ = AddDiffCommand(app_, &diff_);
  help_command_ = app_.add_subcommand("help", "Show the help of ktvcat or of one command");
  help_command_->add_option("COMMAND", help_topic_, "the command to explain");
}

// `command` is the word to name in the hint: "diff" points to "ktvcat diff --help", an empty one
// to "ktvcat --help".
int CommandLine::UsageError(const std::string& message, const std::string& command,
                            std::ostream& err) const {
  err << "ktvcat: " << message << "\n"
      << "Run \"ktvcat " << (command.empty() ? "" : command + " ") << "--help\" for usage.\n"
      << std::flush;
  return kExitUsage;
}

int CommandLine::RunHelp(std::ostream& out, std::ostream& err) const {
  if (help_topic_.empty()) {
    // Not app_.help(): that shows the chosen command's help, here help's own.
    out << app_.get_formatter()->make_help(&app_, app_.get_name(), CLI::AppFormatMode::Normal)
        << std::flush;
    return 0;
  }
  for (const CLI::App* command : app_.get_subcommands({})) {
    if (command->get_name() == help_topic_) {
      // The app's name is passed as a prefix so that the usage line reads as the full command,
      // "ktvcat convert" and not "convert".
      out << command->help(app_.get_name()) << std::flush;
      return 0;
    }
  }
  return UsageError("unknown command \"" + help_topic_ + "\"; did you mean \"" +
                        ClosestName(help_topic_, CommandNames(app_)) + "\"?",
                    "", err);
}

int CommandLine::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     const OutputStreams& streams) {
  const std::vector<std::string> names = CommandNames(app_);
  std::string command;
  // An empty list or a leading option skips the name check and leaves `command` empty; CLI11 then
  // decides what is missing or wrong.
  if (!args.empty() && !args[0].starts_with("-")) {
    command = args[0];
    if (std::find(names.begin(), names.end(), command) == names.end()) {
      return UsageError(UnknownCommandHint(args, names), "", err);
    }
  }
  // CLI11 takes the arguments last to first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  // CLI11 derives its help and version exceptions from ParseError, so their handlers must stay
  // ahead of the general one, or both would end as usage errors.
  try {
    app_.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app_.help() << std::flush;  // the chosen command's help, when there is one
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n" << std::flush;
    return 0;
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what(), command, err);
  }

  return RunParsed(out, err, streams);
}

// help sets no inputs, so neither stream has a file to be compared with.
int CommandLine::RunParsed(std::ostream& out, std::ostream& err, const OutputStreams& streams) {
  // What the chosen command reads, and its status when it refuses an output.
  std::vector<InputFile> inputs;
  int refused = kExitFailed;
  if (convert_command_->parsed()) inputs = {{"the source database", convert_.source}};
  if (describe_command_->parsed()) inputs = {{"the source database", inspect_.source}};
  if (export_command_->parsed()) inputs = {{"the source database", export_.source}};
  if (check_command_->parsed()) {
    inputs = {{"the source database", check_.source}};
    // Status 1 from check reports problems in the catalogue, so a refusal uses another one.
    refused = kExitUsage;
  }
  if (diff_command_->parsed()) {
    inputs = {{"the old catalogue", diff_.old_path}, {"the new catalogue", diff_.new_path}};
    refused = kExitDiffError;
  }
  try {
    // stderr first: when it is an input, not even the refusal may go there.
    RefuseWritingAnInputThrough(streams.err_fd, "standard error", inputs, "send it elsewhere");
  } catch (const OutputIsInputError&) {
    return refused;
  }
  try {
    // Standard error has passed its own comparison by now, so this refusal can be explained there.
    RefuseWritingAnInputThrough(streams.out_fd, "standard output", inputs, "send it elsewhere");
  } catch (const OutputIsInputError& e) {
    err << MessageLine(e.what()) << std::flush;
    return refused;
  }

  if (convert_command_->parsed()) {
    return RunConvertCommand(convert_, out, err, streams.err_is_terminal, streams.err_is_out);
  }
  if (describe_command_->parsed()) return RunDescribeCommand(inspect_, out, err);
  if (export_command_->parsed()) {
    return RunExportCommand(export_, out, err, streams.out_is_terminal);
  }
  if (check_command_->parsed()) {
    return RunCheckCommand(check_, out, err, streams.err_is_terminal);
  }
  if (diff_command_->parsed()) return RunDiffCommand(diff_, out, err, streams.err_is_terminal);
  if (help_command_->parsed()) return RunHelp(out, err);
  return kExitUsage;  // require_subcommand(1) makes this unreachable
}

}  // namespace ktvcat::cli
