// The names of the files a run keeps beside its target, built and recognised
// in one place.
//
// Beside a target "<folder>/<name>" a run keeps:
//   - its private files ".<stem>.ktvcat-partial-<8 letters or digits>": the
//     catalogue being built and the hot-song side file (temp_file.h); earlier
//     versions also set an old journal aside under such a name;
//   - the lock ".<stem>.ktvcat-lock" (target_lock.h);
// where <stem> is the target's name, cut when it is too long (NameStemFor).
// Runs before each run had a file of its own used ".<name>.ktvcat-partial",
// which is still recognised as a temporary name. SQLite keeps the database's
// journal "<file>-journal", write-ahead log "<file>-wal" and its index
// "<file>-shm" beside it. A comparison converts an Access source into a
// private folder "ktvcat-diff-<6 characters>" under the system's temporary
// folder, as "catalogue.db".
//
// Paths and names are UTF-8 text.

#ifndef KTVCAT_CONVERSION_TARGET_FILE_NAMES_H_
#define KTVCAT_CONVERSION_TARGET_FILE_NAMES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ktvcat {

// The length of the random part of a temporary name.
inline constexpr size_t kRandomNameLength = 8;

// The part of the names beside `target` that stands for it: its file name,
// cut at a character boundary where needed so that the longest name built
// from it (".<stem>.ktvcat-partial-XXXXXXXX") still fits in a file name, and
// then ended by "~" and a hash of the whole name, so that names that are cut
// to the same start still have stems of their own.
std::string NameStemFor(const std::string& target);

// A new random part for a temporary name: kRandomNameLength letters or digits.
std::string RandomNamePart();

// The path of a temporary file for `target` with the random part `random`:
// "<folder>/.<stem>.ktvcat-partial-<random>".
std::string TemporaryPathFor(const std::string& target, std::string_view random);

// The length in bytes of TemporaryPathFor's file name for `target`.
size_t TemporaryNameLength(const std::string& target);

// True when the bare file name `name` is one of the temporary names of runs
// into `target` (the current pattern, or the single name of earlier runs).
bool IsTemporaryNameFor(const std::string& target, std::string_view name);

// The lock file's path for `target`: "<folder>/.<stem>.ktvcat-lock".
std::string LockPathFor(const std::string& target);

// SQLite's side files of the database at `database`.
std::string SqliteJournalOf(const std::string& database);   // "<database>-journal"
std::string SqliteWalOf(const std::string& database);       // "<database>-wal"
std::string SqliteWalIndexOf(const std::string& database);  // "<database>-shm"

// The three above: journal, write-ahead log and the log's index.
std::vector<std::string> SqliteSideFilesOf(const std::string& database);

// The name under the system's temporary folder that a comparison's private
// folders start with (followed by six random characters).
inline constexpr std::string_view kDiffFolderPrefix = "ktvcat-diff-";

// The name of the catalogue a comparison converts into its private folder.
inline constexpr std::string_view kDiffCatalogueName = "catalogue.db";

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_FILE_NAMES_H_
