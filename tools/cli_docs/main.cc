// cli_docs: writes the manual page and the bash completion of ktvcat from its
// command line. Run by the build; not installed.
//
// Usage: cli_docs MAN_TEMPLATE MAN_OUT COMPLETION_OUT VERSION

#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/command_line.h"
#include "tools/cli_docs/cli_docs.h"

namespace {

bool WriteFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::cerr << "cli_docs: cannot write " << path << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: cli_docs MAN_TEMPLATE MAN_OUT COMPLETION_OUT VERSION\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cli_docs: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream man_template;
  man_template << in.rdbuf();
  const ktvcat::cli::CommandLine command_line;
  const bool written = WriteFile(argv[2], ktvcat::cli_docs::ManualPage(
                                              command_line.app(), man_template.str(), argv[4])) &&
                       WriteFile(argv[3], ktvcat::cli_docs::BashCompletion(command_line.app()));
  return written ? 0 : 1;
}
