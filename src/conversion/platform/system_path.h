// The one conversion between ktvcat's paths (UTF-8 text in a std::string)
// and the system's (std::filesystem::path): on POSIX the same bytes; on
// Windows UTF-16, where std::filesystem::path(std::string) would read the
// text in the ANSI code page and miss every name that is not ASCII.
//
// Included by the platform's own implementation files only (the layering
// test refuses it, and std::filesystem, anywhere else).

#ifndef KTVCAT_CONVERSION_PLATFORM_SYSTEM_PATH_H_
#define KTVCAT_CONVERSION_PLATFORM_SYSTEM_PATH_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace ktvcat::platform {

// The system's form of the UTF-8 path `utf8`.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The UTF-8 text of `path`.
std::string Utf8FromPath(const std::filesystem::path& path);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_SYSTEM_PATH_H_
