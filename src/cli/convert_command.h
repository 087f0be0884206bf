// `ktvcat convert SOURCE.mdb TARGET.db`: rebuilds a catalogue with the same job
// as the window, showing progress on stderr and a summary at the end.
//
// Exit statuses: 0 done, 1 the conversion failed ("ktvcat: " + the job's
// message on stderr), 128 + the signal when cancelled by SIGINT (130), SIGTERM
// (143) or SIGHUP (129): the old target stays and no temporary file is left.
// Usage errors (2) are CLI11's affair.

#ifndef KTVCAT_CLI_CONVERT_COMMAND_H_
#define KTVCAT_CLI_CONVERT_COMMAND_H_

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace ktvcat::cli {

struct ConvertArguments {
  std::string source;
  std::string target;
  std::string now;  // "YYYY-MM-DDThh:mm:ss" local time; empty: the local clock
  int row_pause_ms = 0;
  bool force = false;  // replace a target that is not an SQLite database
  bool wait = false;   // wait while another run writes the target
  bool quiet = false;
  bool json = false;
};

// Adds the `convert` subcommand to `app`, filling `*arguments` when parsed.
CLI::App* AddConvertCommand(CLI::App& app, ConvertArguments* arguments);

// Runs the conversion. Progress goes to `err` as a bar when `err_is_terminal`,
// else as one line per table; the summary (or with --json the JSON object) to
// `out`; errors to `err`. When `err_is_out` (both streams go to one file or
// pipe) and the table lines were written, the summary leaves out its
// per-table counts, so that the log holds each count once. Returns the exit
// status.
int RunConvertCommand(const ConvertArguments& arguments, std::ostream& out, std::ostream& err,
                      bool err_is_terminal, bool err_is_out = false);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_CONVERT_COMMAND_H_
