// `ktvcat inspect SOURCE.mdb [--json]`: what an Access file holds, as the
// conversion will read it: its format, its text sort order, and each user
// table with its row count and its columns (Access type, size, precision,
// scale). Exit status 0, or 1 when the file cannot be read.

#ifndef KTVCAT_CLI_DESCRIBE_COMMAND_H_
#define KTVCAT_CLI_DESCRIBE_COMMAND_H_

#include <CLI/CLI.hpp>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace ktvcat {
class AccessDatabase;
}

namespace ktvcat::cli {

struct DescribeArguments {
  std::string source;
  bool json = false;
  bool tables = false;  // the table names alone, one per line (for scripts and completion)
};

// Adds the `inspect` subcommand to `app`, filling `*arguments` when parsed.
CLI::App* AddDescribeCommand(CLI::App& app, DescribeArguments* arguments);

// The name of a sort order given as a Windows LCID: "General" for 1033 (as
// Access calls it), otherwise the English name of the LCID's locale
// ("Chinese (China)" for 2052), or "unknown".
std::string SortOrderName(uint32_t lcid);

// The description of `database` as JSON:
// {"path", "format", "sort_order": {"lcid", "name"}, "tables": [{"name", "rows",
//  "columns": [{"name", "type", "size", "precision", "scale"}]}]};
// precision and scale are null except for Decimal columns.
nlohmann::ordered_json DescribeDatabase(AccessDatabase& database);

// Prints the description of the file as text or, with --json, as JSON on
// `out`; errors on `err`. Returns the exit status.
int RunDescribeCommand(const DescribeArguments& arguments, std::ostream& out, std::ostream& err);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_DESCRIBE_COMMAND_H_
