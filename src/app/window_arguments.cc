#include "app/window_arguments.h"

#include <string>
#include <vector>

#include "app/core/window_arguments.h"

namespace ktvcat::app {

bool ApplyWindowArguments(const QStringList& paths, TForm1& form, QString* error) {
  return ApplyWindowArguments(paths, /*mdb_only=*/false, form, error);
}

bool ApplyWindowArguments(const QStringList& paths, bool mdb_only, TForm1& form, QString* error) {
  std::vector<std::string> utf8_paths;
  for (const QString& path : paths) utf8_paths.push_back(path.toStdString());
  const core::FieldArguments fields =
      core::WindowArguments(utf8_paths, mdb_only, core::PathStyle::kPosix);
  if (!fields.valid) {
    *error = QString::fromStdString(fields.error);
    return false;
  }
  if (fields.target) form.edtSQLite->setText(QString::fromStdString(*fields.target));
  if (fields.source) form.edtMdb->setText(QString::fromStdString(*fields.source));
  return true;
}

}  // namespace ktvcat::app
