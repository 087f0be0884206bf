/*
 * Refuses an output that is the same stored file as one of the command's inputs, by comparing file
 * identities rather than path texts. The path and descriptor variants only obtain a status and
 * hand it to RefuseWritingAnInput, which makes the decision and throws. They must run before the
 * output is opened for truncation or written, since the check cannot restore lost content.
 */
#include "conversion/job/output_guard.h"

#include "conversion/access/file_identity.h"
#include "conversion/platform/console.h"

namespace ktvcat {
namespace {

// Whether writing to a file of this kind changes what is stored in it.
bool StoresWhatIsWritten(platform::FileType type) {
  return type == platform::FileType::kRegular || type == platform::FileType::kBlockDevice;
}

// The status of what `path` names (links followed); nullopt for nothing there.
std::optional<platform::FileStatus> StatusAt(const std::string& path) {
  platform::FileStatus status;
  // A true result means the status could not be read, which is treated as nothing there.
  if (platform::StatusOf(path, platform::Links::kFollow, &status)) return std::nullopt;
  return status;
}

}  // namespace

void RefuseWritingAnInput(std::string_view output,
                          const std::optional<platform::FileStatus>& status,
                          const std::vector<InputFile>& inputs, std::string_view instead) {
  if (!status || !StoresWhatIsWritten(status->type)) return;
  for (const InputFile& input : inputs) {
    const std::optional<FileIdentity> read = IdentityOfPath(input.path);
    // An input without an identity is passed over, and the remaining inputs are still compared.
    if (!read || !SameFile(status->identity, *read)) continue;
    throw OutputIsInputError(std::string(output) + " is the same file as " + input.role + " " +
                             input.path + ", which would be overwritten; " + std::string(instead));
  }
}

void RefuseWritingAnInputAt(const std::string& path, std::string_view output,
                            const std::vector<InputFile>& inputs, std::string_view instead) {
  RefuseWritingAnInput(output, StatusAt(path), inputs, instead);
}

void RefuseWritingAnInputThrough(int fd, std::string_view output,
                                 const std::vector<InputFile>& inputs, std::string_view instead) {
  platform::FileStatus status;
  // A descriptor whose status cannot be read is let through without a comparison.
  if (platform::StatusOfDescriptor(fd, &status)) return;
  RefuseWritingAnInput(output, status, inputs, instead);
}

}  // namespace ktvcat
