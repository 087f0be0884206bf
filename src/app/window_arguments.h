// The command line of the Qt window: ktvcat-gui [TARGET [SOURCE]] or
// ktvcat-gui --mdb [SOURCE], as the window's core reads it
// (app/core/window_arguments.h): the paths, when given, replace the initial
// texts of the target and source fields; --mdb with a source proposes the
// target "song.db" beside it.

#ifndef KTVCAT_APP_WINDOW_ARGUMENTS_H_
#define KTVCAT_APP_WINDOW_ARGUMENTS_H_

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/main_frm.h"

namespace ktvcat::app {

// Puts `paths[0]` into edtSQLite and `paths[1]` into edtMdb, as far as given.
// Returns false and leaves the form as it was when there are more than two
// paths; then `*error` says so.
bool ApplyWindowArguments(const QStringList& paths, TForm1& form, QString* error);

// With `mdb_only`, the one path (if any) is the source and goes into edtMdb,
// and the target proposed beside it into edtSQLite; more than one path is
// refused. Without it, as above.
bool ApplyWindowArguments(const QStringList& paths, bool mdb_only, TForm1& form, QString* error);

// As above with the paths as the bytes of the command line: a field shows a
// readable form of its path (TForm1::SetTargetPath) and a run uses the bytes.
bool ApplyWindowArgumentBytes(const std::vector<std::string>& paths, bool mdb_only, TForm1& form,
                              QString* error);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_WINDOW_ARGUMENTS_H_
