#include "conversion/platform/system_path.h"

#include <windows.h>

#include "conversion/platform/path.h"
#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
  return utf8;
}

// std::filesystem::path(std::string) would read the text in the ANSI code page.
std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(WideFromUtf8(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) { return Utf8FromWide(path.native()); }

// NTFS takes 255 UTF-16 units in a name; counted in UTF-8 bytes here, so a
// name of characters outside ASCII is refused sooner than Windows would.
size_t LongestFileName() { return 255; }

// MAX_PATH less its terminating zero: SQLite opens files without the "\\?\"
// prefix that longer paths need.
size_t LongestPath() { return MAX_PATH - 1; }

bool PathsAreWindowsPaths() { return true; }

}  // namespace ktvcat::platform
