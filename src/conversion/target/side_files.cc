#include "conversion/target/side_files.h"

#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/platform/file.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/file_names.h"
#include "conversion/target/target_file.h"
#include "conversion/target/temp_file.h"

namespace ktvcat {
namespace {

// The side files of `target` that are there. Throws ConversionError when a
// side file's name holds something other than a regular file.
std::vector<std::string> SideFilesPresent(const std::string& target) {
  std::vector<std::string> present;
  for (const std::string& side : SqliteSideFilesOf(target)) {
    platform::FileStatus info;
    if (const std::error_code error =
            platform::StatusOf(side, platform::Links::kDoNotFollow, &info)) {
      // A name too long for the folder cannot be there either.
      if (error == std::errc::no_such_file_or_directory || error == std::errc::filename_too_long) {
        continue;
      }
      throw ConversionError("cannot look at " + side + ", beside the catalogue: " + error.message(),
                            ErrorKind::kTargetNotReplaceable);
    }
    if (info.type != platform::FileType::kRegular) {
      throw ConversionError("cannot write the catalogue " + target + ": " + side +
                                " is not a regular file; SQLite would take it for the "
                                "catalogue's journal, so remove it",
                            ErrorKind::kTargetNotReplaceable);
    }
    present.push_back(side);
  }
  return present;
}

bool IsThere(const std::string& path) {
  platform::FileStatus info;
  return !platform::StatusOf(path, platform::Links::kDoNotFollow, &info);
}

// True when SQLite would roll the journal at `path` back into its database:
// it is not empty and its first byte is not zero.
bool IsHotJournal(const std::string& path) {
  platform::File file;
  if (platform::File::OpenForReading(path, &file)) return true;  // cannot tell: assume so
  uint8_t first = 0;
  size_t done = 0;
  if (file.ReadAt(0, std::span<uint8_t>(&first, 1), &done)) return true;
  return done == 1 && first != 0;
}

void Remove(const std::string& side) {
  if (const std::error_code error = platform::RemoveFile(side);
      error && error != std::errc::no_such_file_or_directory) {
    throw ConversionError("cannot remove " + side + ", beside the catalogue: " + error.message(),
                          ErrorKind::kTargetNotReplaceable);
  }
}

// Opens and closes the catalogue at `target` with SQLite, which applies and
// removes what a writer left beside it, as it does for any reader.
void LetSqliteSettle(const std::string& target) {
  try {
    SqliteDatabase old_catalogue(target);
    old_catalogue.Execute("SELECT count(*) FROM sqlite_schema");
    old_catalogue.Close();
  } catch (const ConversionError& e) {
    throw ConversionError("cannot write the catalogue " + target +
                              ": SQLite cannot apply the journal or log beside the old "
                              "catalogue before it is replaced: " +
                              e.what(),
                          ErrorKind::kTargetNotReplaceable);
  }
}

}  // namespace

void SettleSideFiles(const std::string& target) {
  const std::vector<std::string> present = SideFilesPresent(target);
  if (present.empty()) return;
  std::error_code error;
  switch (SqliteKindOf(target, error)) {
    case SqliteFileKind::kMissing:
    case SqliteFileKind::kEmpty:
      for (const std::string& side : present) Remove(side);
      break;
    case SqliteFileKind::kSqliteDatabase:
      LetSqliteSettle(target);
      if (const std::string journal = SqliteJournalOf(target);
          IsThere(journal) && !IsHotJournal(journal)) {
        Remove(journal);
      }
      if (!IsThere(SqliteWalOf(target))) Remove(SqliteWalIndexOf(target));
      break;
    default:
      throw ConversionError("cannot write the catalogue " + target + ": " + present.front() +
                                " lies beside it, which SQLite would apply to the new "
                                "catalogue, and the file there is not an SQLite database "
                                "that SQLite could settle it into; remove " +
                                present.front(),
                            ErrorKind::kTargetNotReplaceable);
  }
  for (const std::string& side : SqliteSideFilesOf(target)) {
    if (IsThere(side)) {
      throw ConversionError("cannot write the catalogue " + target + ": " + side +
                                " is still beside the old catalogue after SQLite applied it, "
                                "so another program has the catalogue open; close it and "
                                "run again",
                            ErrorKind::kTargetNotReplaceable);
    }
  }
  // The side files' removal reaches the disk before the rename can.
  SyncToDisk(platform::FolderOf(target));
}

}  // namespace ktvcat
