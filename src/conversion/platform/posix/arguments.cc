/*
 * Copies the command line without argv[0]; an argc below 1 gives an empty list.
 */
#include "conversion/platform/arguments.h"

namespace ktvcat::platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace ktvcat::platform
