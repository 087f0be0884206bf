// UTF-8 and the UTF-16 of the Windows API, and the errors of the Windows API
// as std::error_code (Windows implementation files only).
//
// A Windows error is kept with its own number, in a category whose message
// is the system's text (FormatMessage) and whose codes compare equal to the
// std::errc conditions that callers ask about (file_exists,
// no_such_file_or_directory, ...).

#ifndef KTVCAT_CONVERSION_PLATFORM_WINDOWS_WINDOWS_TEXT_H_
#define KTVCAT_CONVERSION_PLATFORM_WINDOWS_WINDOWS_TEXT_H_

#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace ktvcat::platform {

// The UTF-16 form of UTF-8 text (an invalid byte becomes U+FFFD).
std::wstring WideFromUtf8(std::string_view utf8);

// The UTF-8 form of UTF-16 text (an unpaired surrogate becomes U+FFFD).
std::string Utf8FromWide(std::wstring_view wide);

// The category of Windows' error numbers (GetLastError).
const std::error_category& WindowsCategory();

// `number` (a GetLastError value) as an error code.
inline std::error_code WindowsError(DWORD number) {
  return {static_cast<int>(number), WindowsCategory()};
}

// GetLastError() as an error code.
inline std::error_code LastWindowsError() { return WindowsError(::GetLastError()); }

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_WINDOWS_WINDOWS_TEXT_H_
