// `ktvcat export SOURCE.mdb TABLE [--columns a,b] [--where EXPR]
// [--order-by KEYS] [--format csv|jsonl|xlsx] [--bom] [-o FILE]`: the rows of a
// source table as the copiers would bind them, read through the same select
// parser, filter, ordering and rendering. Exit status 0, or 1 when the file,
// the statement or a value cannot be read, or the output cannot be written.

#ifndef KTVCAT_CLI_EXPORT_COMMAND_H_
#define KTVCAT_CLI_EXPORT_COMMAND_H_

#include <CLI/CLI.hpp>
#include <ostream>
#include <string>

#include "cli/export_writer.h"

namespace ktvcat::cli {

struct ExportArguments {
  std::string source;
  std::string table;
  std::string columns;  // "a,b"; empty: every column
  std::string where;
  std::string order_by;
  std::string format = "csv";  // "csv", "jsonl" or "xlsx"
  std::string output = "-";    // a file, or "-" for `out`
  bool bom = false;            // CSV only: start with a UTF-8 byte-order mark
};

// Adds the `export` subcommand to `app`, filling `*arguments` when parsed.
CLI::App* AddExportCommand(CLI::App& app, ExportArguments* arguments);

// Writes the rows to the output file, or to `out` when it is "-"; errors to
// `err`. Returns the exit status. A spreadsheet (xlsx) is binary: it is never
// written to a terminal (`out_is_terminal`: status 2 and a message asking for
// -o FILE); to `out` it is written through a private temporary file, since a
// spreadsheet is assembled at its end.
int RunExportCommand(const ExportArguments& arguments, std::ostream& out, std::ostream& err,
                     bool out_is_terminal = false);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_EXPORT_COMMAND_H_
