#include "conversion/target/target_problem.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "conversion/target/target_file.h"
#include "conversion/target/temp_file.h"

namespace ktvcat {

namespace fs = std::filesystem;

std::string TargetProblem(const std::string& target_path, ErrorKind* kind) {
  ErrorKind unused_kind;
  if (kind == nullptr) kind = &unused_kind;
  *kind = ErrorKind::kOther;
  if (target_path.empty()) return "no target file was given";
  if (!fs::path(target_path).has_filename()) {
    return "the target " + target_path + " does not name a file";
  }
  fs::path target;
  try {
    target = FileToReplace(target_path);  // a device, a FIFO, a dangling link, ...
  } catch (const ConversionError& e) {
    return e.what();
  }
  if (!target.has_filename()) return "the target " + target_path + " does not name a file";
  const std::string cannot_write = "cannot write the catalogue " + target.string() + ": ";

  const fs::path folder = FolderOf(target);
  *kind = ErrorKind::kTargetFolderNotWritable;
  std::error_code error;
  const fs::file_status folder_status = fs::status(folder, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return cannot_write + "the folder " + folder.string() +
           " cannot be reached: " + error.message();
  }
  if (!fs::is_directory(folder_status)) {
    return cannot_write + "the folder " + folder.string() +
           (fs::exists(folder_status) ? " is not a folder" : " does not exist");
  }
  // The catalogue is built beside the target and renamed over it, so the
  // folder itself must let us create, rename and remove files.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    return cannot_write + "cannot create files in the folder " + folder.string() + ": " +
           std::strerror(errno);
  }

  // The rename at the end replaces a file; anything else there is found now,
  // before any work.
  *kind = ErrorKind::kTargetNotReplaceable;
  const fs::file_status status = fs::status(target, error);
  if (error && error != std::errc::no_such_file_or_directory) {
    return cannot_write + "it cannot be reached: " + error.message();
  }
  if (fs::is_directory(status)) return cannot_write + "it is a folder, not a file";
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return cannot_write + "it is not a regular file";
  }
  *kind = ErrorKind::kOther;
  return "";
}

}  // namespace ktvcat
