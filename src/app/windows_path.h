// Paths that only make sense on Windows. The window's fields start with
// Windows paths ("r:\song.db", "e:\Ok\Song.mdb"); on this system such a text
// would name a file with a backslash in its name in the working folder, so
// Start refuses it instead of creating that file.

#ifndef KTVCAT_APP_WINDOWS_PATH_H_
#define KTVCAT_APP_WINDOWS_PATH_H_

#include <QString>

namespace ktvcat::app {

// True for a drive letter and a colon at the start ("r:", "C:\x", "c:/x")
// or a backslash anywhere (the separator of Windows paths, "\\server\share").
bool IsWindowsOnlyPath(const QString& path);

// The Chinese sentence that refuses such a path in the field `field_label`
// ("SQLite文件" or "mdb文件"), asking for a file on this computer.
QString WindowsPathRefusal(const QString& field_label, const QString& path);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_WINDOWS_PATH_H_
