#include "conversion/platform/system_path.h"

#include <limits.h>

#include "conversion/platform/path.h"

namespace ktvcat::platform {

// A POSIX path is bytes: the UTF-8 text is the path.
std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return std::filesystem::path(std::string(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) { return path.native(); }

size_t LongestFileName() { return NAME_MAX; }

size_t LongestPath() { return PATH_MAX - 1; }

bool PathsAreWindowsPaths() { return false; }

}  // namespace ktvcat::platform
