// ktvcat: the command line of the catalogue converter. Parses the arguments
// with CLI11 and runs one command (convert, inspect, export); usage errors end
// with status 2.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "cli/convert_command.h"
#include "cli/export_command.h"
#include "cli/inspect_command.h"

namespace {

constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  CLI::App app(
      "ktvcat: rebuilds a karaoke (KTV) song catalogue from a Microsoft Access (.mdb) "
      "database into a fresh SQLite file",
      "ktvcat");
  app.set_version_flag("--version", "ktvcat " KTVCAT_VERSION);
  app.require_subcommand(1);
  app.footer(
      "Run \"ktvcat COMMAND --help\" for a command's options and examples.\n\n"
      "Examples:\n"
      "  ktvcat convert Song.mdb song.db\n"
      "  ktvcat inspect Song.mdb\n"
      "  ktvcat export Song.mdb OK_Language --format jsonl\n");

  ktvcat::cli::ConvertArguments convert;
  ktvcat::cli::InspectArguments inspect;
  ktvcat::cli::ExportArguments exported;
  CLI::App* convert_command = ktvcat::cli::AddConvertCommand(app, &convert);
  CLI::App* inspect_command = ktvcat::cli::AddInspectCommand(app, &inspect);
  CLI::App* export_command = ktvcat::cli::AddExportCommand(app, &exported);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);  // prints help, the version, or the error
    return status == 0 ? 0 : kExitUsage;
  }

  if (convert_command->parsed()) {
    return ktvcat::cli::RunConvertCommand(convert, std::cout, std::cerr,
                                          isatty(STDERR_FILENO) == 1);
  }
  if (inspect_command->parsed()) {
    return ktvcat::cli::RunInspectCommand(inspect, std::cout, std::cerr);
  }
  if (export_command->parsed()) {
    return ktvcat::cli::RunExportCommand(exported, std::cout, std::cerr);
  }
  return kExitUsage;  // require_subcommand(1) makes this unreachable
}
