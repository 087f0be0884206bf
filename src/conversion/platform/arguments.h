// The program's command-line arguments as UTF-8 text.

#ifndef KTVCAT_CONVERSION_PLATFORM_ARGUMENTS_H_
#define KTVCAT_CONVERSION_PLATFORM_ARGUMENTS_H_

#include <string>
#include <vector>

namespace ktvcat::platform {

// The arguments after the program's name. POSIX: the bytes of `argv` as
// they are (a name that is not UTF-8 stays the bytes the file system has);
// Windows: the wide command line converted to UTF-8, `argv` unused.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_ARGUMENTS_H_
