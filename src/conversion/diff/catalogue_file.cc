/*
 * Settles in the constructor which path a comparison reads; the folder name stays empty unless a
 * conversion ran, and that one string decides both what converted() answers and whether the
 * destructor removes anything.
 */
#include "conversion/diff/catalogue_file.h"

#include <system_error>

#include "conversion/base/error.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/target/file_names.h"
#include "conversion/target/target_file.h"

namespace ktvcat {
namespace {

// A folder of our own under the system's temporary folder.
std::string MakePrivateFolder() {
  std::string folder;
  if (const std::error_code error = platform::CreateTemporaryFolder(kDiffFolderPrefix, &folder)) {
    throw ConversionError("cannot create a temporary folder " + folder + ": " + error.message());
  }
  return folder;
}

}  // namespace

CatalogueFile::CatalogueFile(const std::string& path, ConversionOptions conversion) {
  platform::FileStatus status;
  const std::error_code error = platform::StatusOf(path, platform::Links::kFollow, &status);
  if (error || status.type != platform::FileType::kRegular) {
    throw ConversionError("cannot read " + path + ": " +
                          (error ? "no such file" : "it is not a file"));
  }
  if (IsSqliteDatabase(path)) {
    sqlite_path_ = path;
    return;
  }
  folder_ = MakePrivateFolder();
  try {
    // The options came by value, so setting the paths here leaves the caller's own copy as it was.
    conversion.source_path = path;
    conversion.target_path = platform::JoinPath(folder_, kDiffCatalogueName);
    RunConversion(conversion);
  } catch (...) {
    // No destructor runs for an object whose constructor threw, so a failed or cancelled
    // conversion has to clear its folder here before the error goes on.
    platform::RemoveTree(folder_);
    throw;
  }
  sqlite_path_ = conversion.target_path;
}

CatalogueFile::~CatalogueFile() {
  if (!folder_.empty()) platform::RemoveTree(folder_);
}

}  // namespace ktvcat
