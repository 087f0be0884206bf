#include "conversion/diff/catalogue_file.h"

#include <system_error>

#include "conversion/base/error.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/target/file_names.h"
#include "conversion/target/target_file.h"

namespace ktvcat {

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
  RemoveFoldersOfEndedRuns();  // what killed runs left behind
  folder_ = std::make_unique<RunFolder>();
  conversion.source_path = path;
  conversion.target_path = platform::JoinPath(folder_->path(), kDiffCatalogueName);
  RunConversion(conversion);  // on failure the folder goes with `folder_`
  sqlite_path_ = conversion.target_path;
}

CatalogueFile::~CatalogueFile() = default;

}  // namespace ktvcat
