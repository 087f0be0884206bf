// Paths that only make sense on Windows. The window's fields start with
// Windows paths ("r:\song.db", "e:\Ok\Song.mdb"); on a system whose paths are
// not Windows paths such a text would name a file with a backslash in its
// name in the working folder, so Start refuses it there instead of creating
// that file.

#ifndef KTVCAT_APP_CORE_WINDOWS_PATH_H_
#define KTVCAT_APP_CORE_WINDOWS_PATH_H_

#include <string>
#include <string_view>

namespace ktvcat::app::core {

// True for an ASCII drive letter and a colon at the start ("r:", "C:\x",
// "c:/x") or a backslash anywhere (the separator of Windows paths,
// "\\server\share"). `path` is UTF-8.
bool IsWindowsOnlyPath(std::string_view path);

// The Chinese sentence that refuses such a path in the field `field_name`
// (kTargetFieldName or kSourceFieldName), asking for a file on this computer.
std::string WindowsPathRefusal(std::string_view field_name, std::string_view path);

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_WINDOWS_PATH_H_
