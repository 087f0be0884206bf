// `ktvcat export SOURCE.mdb TABLE [--columns a,b] [--where EXPR]
// [--order-by KEYS] [--format csv|jsonl] [--bom] [-o FILE]`: the rows of a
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
  std::string format = "csv";  // "csv" or "jsonl"
  std::string output = "-";    // a file, or "-" for `out`
  bool bom = false;            // CSV only: start with a UTF-8 byte-order mark
};

// Adds the `export` subcommand to `app`, filling `*arguments` when parsed.
CLI::App* AddExportCommand(CLI::App& app, ExportArguments* arguments);

// Writes the rows to the output file, or to `out` when it is "-"; errors to
// `err`. Returns the exit status.
int RunExportCommand(const ExportArguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_EXPORT_COMMAND_H_
