// What SQLite keeps beside a database file, and keeping it away from a new
// catalogue.
//
// SQLite finds a database's write-ahead log ("<file>-wal", with its index
// "<file>-shm") and rollback journal ("<file>-journal") by name
// (file_names.h). A reader
// that opens a file and finds a log or a hot journal beside it applies that
// to the file, whatever file wrote it. So when a run renames a new catalogue
// over an old one, whatever an earlier writer of the old file left there (a
// log with frames not yet copied back, the journal of a writer that crashed)
// would be applied to the new catalogue and damage it. SideFilesAside moves
// those files away, under private names, for the moment of the rename: when
// the rename fails they are put back, so the old catalogue stays as it was;
// when it succeeds they are removed, since the file they belong to is gone.

#ifndef KTVCAT_CONVERSION_TARGET_SIDE_FILES_H_
#define KTVCAT_CONVERSION_TARGET_SIDE_FILES_H_

#include <string>
#include <utility>
#include <vector>

namespace ktvcat {

class SideFilesAside {
 public:
  // Moves every side file of `target` that exists (a regular file or a
  // link) to a private name in the same folder. Throws ConversionError
  // (nothing moved) when one cannot be moved, or when something other than
  // a file or a link has a side file's name.
  explicit SideFilesAside(const std::string& target);
  // Puts the files back unless Discard() was called. Never throws.
  ~SideFilesAside();
  SideFilesAside(const SideFilesAside&) = delete;
  SideFilesAside& operator=(const SideFilesAside&) = delete;

  // The file they belonged to has been replaced: removes them.
  void Discard();

 private:
  void PutBack();

  std::vector<std::pair<std::string, std::string>> moved_;  // {from, to}
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_SIDE_FILES_H_
