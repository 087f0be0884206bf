#include "app/windows_path.h"

namespace ktvcat::app {

bool IsWindowsOnlyPath(const QString& path) {
  if (path.contains(QLatin1Char('\\'))) return true;
  return path.size() >= 2 && path[1] == QLatin1Char(':') && path[0].isLetter() &&
         path[0].unicode() < 0x80;
}

QString WindowsPathRefusal(const QString& field_label, const QString& path) {
  return QStringLiteral(
             "%1“%2”是Windows的路径，在这台电脑上无法使用，请点“打开”选择这台电脑上的文件。")
      .arg(field_label, path);
}

}  // namespace ktvcat::app
