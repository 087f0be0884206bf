#include "conversion/diff/catalogue_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "conversion/base/error.h"
#include "conversion/target/target_file.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

// A folder of our own under the system's temporary folder.
fs::path MakePrivateFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::string pattern = ((error ? fs::path("/tmp") : base) / "ktvcat-diff-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw ConversionError("cannot create a temporary folder " + pattern + ": " +
                          std::strerror(errno));
  }
  return pattern;
}

}  // namespace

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
  folder_ = MakePrivateFolder();
  try {
    conversion.source_path = path;
    conversion.target_path = (folder_ / "catalogue.db").string();
    RunConversion(conversion);
  } catch (...) {
    fs::remove_all(folder_, error);
    throw;
  }
  sqlite_path_ = conversion.target_path;
}

CatalogueFile::~CatalogueFile() {
  if (folder_.empty()) return;
  std::error_code error;
  fs::remove_all(folder_, error);
}

}  // namespace ktvcat
