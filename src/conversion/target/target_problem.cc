#include "conversion/target/target_problem.h"

#include <system_error>

#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/target/target_file.h"

namespace ktvcat {

std::string TargetProblem(const std::string& target_path, ErrorKind* kind) {
  ErrorKind unused_kind;
  if (kind == nullptr) kind = &unused_kind;
  *kind = ErrorKind::kOther;
  if (target_path.empty()) return "no target file was given";
  if (platform::FileNameOf(target_path).empty()) {
    return "the target " + target_path + " does not name a file";
  }
  std::string target;
  try {
    target = FileToReplace(target_path);  // a device, a FIFO, a dangling link, ...
  } catch (const ConversionError& e) {
    return e.what();
  }
  if (platform::FileNameOf(target).empty()) {
    return "the target " + target_path + " does not name a file";
  }
  const std::string cannot_write = "cannot write the catalogue " + target + ": ";

  const std::string folder = platform::FolderOf(target);
  *kind = ErrorKind::kTargetFolderNotWritable;
  platform::FileStatus folder_status;
  const std::error_code folder_error =
      platform::StatusOf(folder, platform::Links::kFollow, &folder_status);
  if (folder_error && folder_error != std::errc::no_such_file_or_directory) {
    return cannot_write + "the folder " + folder + " cannot be reached: " + folder_error.message();
  }
  if (folder_error || folder_status.type != platform::FileType::kFolder) {
    return cannot_write + "the folder " + folder +
           (folder_error ? " does not exist" : " is not a folder");
  }
  // The catalogue is built beside the target and renamed over it, so the
  // folder itself must let us create, rename and remove files.
  if (const std::error_code error = platform::CheckCanCreateFilesIn(folder)) {
    return cannot_write + "cannot create files in the folder " + folder + ": " + error.message();
  }

  // The rename at the end replaces a file; anything else there is found now,
  // before any work.
  *kind = ErrorKind::kTargetNotReplaceable;
  platform::FileStatus status;
  const std::error_code error = platform::StatusOf(target, platform::Links::kFollow, &status);
  if (error && error != std::errc::no_such_file_or_directory) {
    return cannot_write + "it cannot be reached: " + error.message();
  }
  if (!error && status.type == platform::FileType::kFolder) {
    return cannot_write + "it is a folder, not a file";
  }
  if (!error && status.type != platform::FileType::kRegular) {
    return cannot_write + "it is not a regular file";
  }
  *kind = ErrorKind::kOther;
  return "";
}

}  // namespace ktvcat
