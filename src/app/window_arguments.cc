#include "app/window_arguments.h"

namespace ktvcat::app {

bool ApplyWindowArguments(const QStringList& paths, TForm1& form, QString* error) {
  if (paths.size() > 2) {
    *error = QStringLiteral("at most two paths (TARGET and SOURCE) are taken, got %1: %2")
                 .arg(paths.size())
                 .arg(paths.join(QLatin1Char(' ')));
    return false;
  }
  if (paths.size() >= 1) form.edtSQLite->setText(paths[0]);
  if (paths.size() >= 2) form.edtMdb->setText(paths[1]);
  return true;
}

bool ApplyWindowArguments(const QStringList& paths, bool mdb_only, TForm1& form, QString* error) {
  if (!mdb_only) return ApplyWindowArguments(paths, form, error);
  if (paths.size() > 1) {
    *error = QStringLiteral("--mdb takes one path (the mdb file), got %1: %2")
                 .arg(paths.size())
                 .arg(paths.join(QLatin1Char(' ')));
    return false;
  }
  if (paths.size() == 1) form.edtMdb->setText(paths[0]);
  return true;
}

}  // namespace ktvcat::app
