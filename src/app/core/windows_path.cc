/*
 * Recognises Windows paths by their text alone, without asking the file system, and words their
 * refusal.
 */
#include "app/core/windows_path.h"

namespace ktvcat::app::core {
namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool IsWindowsOnlyPath(std::string_view path) {
  if (path.find('\\') != std::string_view::npos) return true;
  // The size check guards path[1]; the letter check lets a name such as "1:x" pass.
  return path.size() >= 2 && path[1] == ':' && IsAsciiLetter(path[0]);
}

std::string WindowsPathRefusal(std::string_view field_name, std::string_view path) {
  std::string refusal(field_name);
  refusal.append("“").append(path).append(
      "”是Windows的路径，在这台电脑上无法使用，请点“打开”选择这台电脑上的文件。");
  return refusal;
}

}  // namespace ktvcat::app::core
