#include "conversion/diff/catalogue_file.h"

#include <filesystem>
#include <system_error>

#include "conversion/base/error.h"
#include "conversion/target/target_file.h"

namespace ktvcat {

namespace fs = std::filesystem;

CatalogueFile::CatalogueFile(const std::string& path, ConversionOptions conversion) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    throw ConversionError("cannot read " + path + ": " +
                          (fs::exists(path, error) ? "it is not a file" : "no such file"));
  }
  if (IsSqliteDatabase(path)) {
    sqlite_path_ = path;
    return;
  }
  RemoveFoldersOfEndedRuns();  // what killed runs left behind
  folder_ = std::make_unique<RunFolder>();
  conversion.source_path = path;
  conversion.target_path = (folder_->path() / "catalogue.db").string();
  RunConversion(conversion);  // on failure the folder goes with `folder_`
  sqlite_path_ = conversion.target_path;
}

CatalogueFile::~CatalogueFile() = default;

}  // namespace ktvcat
