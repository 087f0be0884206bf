// The manual page and the bash completion of ktvcat, written from the command
// line's own model (cli/command_line.h), so that every command and option is
// in both as soon as it is added to the command line.

#ifndef KTVCAT_TOOLS_CLI_DOCS_CLI_DOCS_H_
#define KTVCAT_TOOLS_CLI_DOCS_CLI_DOCS_H_

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace ktvcat::cli_docs {

// `text` as roff body text: backslashes doubled as \e, a leading '.' or '\''
// guarded with \&, and '-' written as \- (so options copy and search as typed).
std::string RoffEscape(std::string_view text);

// The "COMMANDS" section body in roff: for each command of `app` a .SS with
// its usage line, its description, a .TP per positional and option, and its
// footer (examples) as preformatted text.
std::string CommandsSection(const CLI::App& app);

// One line per command: `.B ktvcat COMMAND` and its usage, for the SYNOPSIS.
std::string SynopsisSection(const CLI::App& app);

// `man_template` with @SYNOPSIS@, @COMMANDS@ and @VERSION@ replaced.
std::string ManualPage(const CLI::App& app, std::string_view man_template,
                       std::string_view version);

// A bash completion script for `app`: commands after the program name, each
// command's options after the command, the choices of an option with a fixed
// set of values (CLI11::IsMember), file names elsewhere.
std::string BashCompletion(const CLI::App& app);

}  // namespace ktvcat::cli_docs

#endif  // KTVCAT_TOOLS_CLI_DOCS_CLI_DOCS_H_
