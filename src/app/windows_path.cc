/*
 * Converts the Qt string to UTF-8 and lets the core's check decide.
 */
#include "app/windows_path.h"

#include "app/core/windows_path.h"

namespace ktvcat::app {

bool IsWindowsOnlyPath(const QString& path) { return core::IsWindowsOnlyPath(path.toStdString()); }

}  // namespace ktvcat::app
