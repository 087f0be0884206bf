/*
 * Path operations on UTF-8 text: each function turns its text into a std::filesystem::path, lets
 * the library do the work and hands path results back as UTF-8. Only the absolute and canonical
 * forms consult the system.
 */
#include "conversion/platform/path.h"

#include "conversion/platform/system_path.h"

namespace ktvcat::platform {

namespace fs = std::filesystem;

std::string FolderOf(std::string_view path) {
  const fs::path system = PathFromUtf8(path);
  return system.has_parent_path() ? Utf8FromPath(system.parent_path()) : ".";
}

std::string FileNameOf(std::string_view path) {
  return Utf8FromPath(PathFromUtf8(path).filename());
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  // An absolute `name` replaces `folder`: joining "/a" and "/b" gives "/b".
  return Utf8FromPath(PathFromUtf8(folder) / PathFromUtf8(name));
}

std::vector<std::string> PartsOf(std::string_view path) {
  std::vector<std::string> parts;
  // "/a/b" gives the parts "/", "a" and "b".
  for (const fs::path& part : PathFromUtf8(path)) parts.push_back(Utf8FromPath(part));
  return parts;
}

bool IsAbsolute(std::string_view path) { return PathFromUtf8(path).is_absolute(); }

std::string AbsolutePath(std::string_view path) {
  return Utf8FromPath(fs::absolute(PathFromUtf8(path)));
}

std::string CanonicalPath(std::string_view path, std::error_code& error) {
  const fs::path resolved = fs::canonical(PathFromUtf8(path), error);
  return error ? "" : Utf8FromPath(resolved);
}

}  // namespace ktvcat::platform
