// Paths that only make sense on Windows (app/core/windows_path.h), asked of
// a Qt string.

#ifndef KTVCAT_APP_WINDOWS_PATH_H_
#define KTVCAT_APP_WINDOWS_PATH_H_

#include <QString>

namespace ktvcat::app {

// True for a drive letter and a colon at the start ("r:", "C:\x", "c:/x")
// or a backslash anywhere (the separator of Windows paths, "\\server\share").
bool IsWindowsOnlyPath(const QString& path);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_WINDOWS_PATH_H_
