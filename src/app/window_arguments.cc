/*
 * Carries command-line paths into the form's two fields. The QString overloads convert to UTF-8
 * and end in ApplyWindowArgumentBytes, where the core decides which path is target and which is
 * source.
 */
#include "app/window_arguments.h"

#include <string>
#include <vector>

#include "app/core/field_path.h"
#include "app/core/window_arguments.h"

namespace ktvcat::app {

bool ApplyWindowArguments(const QStringList& paths, TForm1& form, QString* error) {
  return ApplyWindowArguments(paths, /*mdb_only=*/false, form, error);
}

bool ApplyWindowArguments(const QStringList& paths, bool mdb_only, TForm1& form, QString* error) {
  std::vector<std::string> utf8_paths;
  for (const QString& path : paths) utf8_paths.push_back(path.toStdString());
  return ApplyWindowArgumentBytes(utf8_paths, mdb_only, form, error);
}

bool ApplyWindowArgumentBytes(const std::vector<std::string>& paths, bool mdb_only, TForm1& form,
                              QString* error) {
  const core::FieldArguments fields =
      core::WindowArguments(paths, mdb_only, core::PathStyle::kPosix);
  // Tested before either setter runs, so refused arguments leave both fields as they were; `error`
  // is written only on this path.
  if (!fields.valid) {
    *error = QString::fromUtf8(core::FieldPath(fields.error).shown());
    return false;
  }
  // A path the core leaves unset keeps the field's present text.
  if (fields.target) form.SetTargetPath(*fields.target);
  if (fields.source) form.SetSourcePath(*fields.source);
  return true;
}

}  // namespace ktvcat::app
