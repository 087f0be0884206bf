/*
 * Gives the caller the path of an SQLite catalogue, whichever kind of file it was handed. An
 * SQLite file is used where it lies; any other regular file is first converted into a private
 * temporary folder. folder_ records which case applies: it is empty for a file used in place, and
 * otherwise names the folder that the destructor removes.
 */
#include "conversion/check/catalogue_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

// A folder of our own under the system's temporary folder.
fs::path MakePrivateFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::string pattern = ((error ? fs::path("/tmp") : base) / "ktvcat-diff-XXXXXX").string();
  // mkdtemp replaces the X's in `pattern` itself, so after success the string holds the name of
  // the folder created.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw ConversionError("cannot create a temporary folder " + pattern + ": " +
                          std::strerror(errno));
  }
  return pattern;
}

}  // namespace

bool IsSqliteFile(const std::string& path) {
  static constexpr char kMagic[] = "SQLite format 3";  // with its terminating NUL: 16 bytes
  // Only a regular file is opened, and without blocking: a FIFO that nobody
  // writes would hold open(2) forever.
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  char start[sizeof kMagic] = {};
  size_t got = 0;
  while (got < sizeof start) {
    const ssize_t n = ::read(fd, start + got, sizeof start - got);
    // A read may be interrupted or return fewer bytes than asked for, so the loop goes on until
    // the buffer is full, the file ends or a real error occurs.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file shorter than 16 bytes leaves `got` short and is not taken for SQLite.
  return got == sizeof start && std::memcmp(start, kMagic, sizeof kMagic) == 0;
}

CatalogueFile::CatalogueFile(const std::string& path, ConversionOptions conversion) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) {
    throw ConversionError("cannot read " + path + ": " +
                          (fs::exists(path, error) ? "it is not a file" : "no such file"));
  }
  if (IsSqliteFile(path)) {
    sqlite_path_ = path;
    return;
  }
  folder_ = MakePrivateFolder();
  try {
    // `conversion` is a copy, so setting the paths here leaves the caller's options unchanged.
    conversion.source_path = path;
    conversion.target_path = (folder_ / "catalogue.db").string();
    RunConversion(conversion);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // here. The overload with an error code keeps a failed removal from replacing the conversion's
    // exception.
    fs::remove_all(folder_, error);
    throw;
  }
  sqlite_path_ = conversion.target_path;
}

CatalogueFile::~CatalogueFile() {
  // An empty folder_ means the catalogue is the caller's own file, which must not be removed.
  if (folder_.empty()) return;
  std::error_code error;
  fs::remove_all(folder_, error);
}

}  // namespace ktvcat
