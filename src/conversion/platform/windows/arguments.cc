#include "conversion/platform/arguments.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {

// argv holds the arguments in the ANSI code page, where a name outside it
// is lost: the wide command line is the one that has them.
std::vector<std::string> ProgramArguments(int, char**) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i]));
  ::LocalFree(wide);
  return arguments;
}

}  // namespace ktvcat::platform
