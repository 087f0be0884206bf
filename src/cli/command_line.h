// The command line of ktvcat as one object: the CLI11 model of every command
// and option, and the conventions all commands share.
//
// - `ktvcat help [COMMAND]`, `-h`/`--help` and `-V`/`--version` print to stdout, status 0.
// - A usage error prints "ktvcat: <what is wrong>" and a last line that points
//   to --help, status 2. An unknown command names the closest known one.
//
// The manual page and the bash completion are generated from the same model
// (tools/cli_docs), so a command added here appears in both.

#ifndef KTVCAT_CLI_COMMAND_LINE_H_
#define KTVCAT_CLI_COMMAND_LINE_H_

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/check_command.h"
#include "cli/convert_command.h"
#include "cli/describe_command.h"
#include "cli/diff_command.h"
#include "cli/export_command.h"

namespace ktvcat::cli {

// Where the two output streams go, as main() finds them.
struct OutputStreams {
  bool out_is_terminal = false;
  bool err_is_terminal = false;
  bool err_is_out = false;  // stdout and stderr are the same file or pipe
  // The descriptors behind `out` and `err`, to be compared with the files the
  // command reads (output_guard.h); -1 when they are no files of the process
  // (a test's string streams).
  int out_fd = -1;
  int err_fd = -1;
};

class CommandLine {
 public:
  CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // The model: the top-level app and its subcommands (help included).
  const CLI::App& app() const { return app_; }

  // Parses `args` (without the program name) and runs the chosen command.
  // Returns the exit status. A command whose standard output or error is
  // one of the files it reads (`ktvcat check Song.mdb >> Song.mdb`) is not
  // run: it fails with its status for a refused output (1; 2 for check and
  // diff) and a message on stderr, or without a word when stderr itself is
  // that file.
  int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
          const OutputStreams& streams);

 private:
  // Prints the usage error and the hint to --help; returns 2.
  int UsageError(const std::string& message, const std::string& command, std::ostream& err) const;
  int RunHelp(std::ostream& out, std::ostream& err) const;
  // Runs the parsed command, its output streams checked first.
  int RunParsed(std::ostream& out, std::ostream& err, const OutputStreams& streams);

  CLI::App app_;
  ConvertArguments convert_;
  DescribeArguments inspect_;
  ExportArguments export_;
  CheckArguments check_;
  DiffArguments diff_;
  std::string help_topic_;
  CLI::App* convert_command_;
  CLI::App* describe_command_;
  CLI::App* export_command_;
  CLI::App* check_command_;
  CLI::App* diff_command_;
  CLI::App* help_command_;
};

// The known name nearest to `word` by edit distance (ignoring ASCII case);
// the first of equals wins. `names` must not be empty.
std::string ClosestName(std::string_view word, const std::vector<std::string>& names);

// What to say of the arguments `args` whose first is no command: when they
// name files rather than a command (an Access file, a catalogue), the
// convert command that was meant, with the Access file first ("ktvcat
// a.mdb a.db" and, in the window's order, "ktvcat a.db a.mdb" both mean
// "ktvcat convert a.mdb a.db"), or for two catalogues (.db) the diff
// command; else the closest command's name.
std::string UnknownCommandHint(const std::vector<std::string>& args,
                               const std::vector<std::string>& names);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_COMMAND_LINE_H_
