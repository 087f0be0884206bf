#include "conversion/job/output_guard.h"

#include <sys/stat.h>

namespace ktvcat {
namespace {

// Whether writing to a file of this kind changes what is stored in it.
bool StoresWhatIsWritten(mode_t mode) { return S_ISREG(mode) || S_ISBLK(mode); }

}  // namespace

void RefuseWritingAnInput(std::string_view output, const std::optional<FileIdentity>& identity,
                          const std::vector<InputFile>& inputs, std::string_view instead) {
  if (!identity || !StoresWhatIsWritten(identity->mode)) return;
  for (const InputFile& input : inputs) {
    const std::optional<FileIdentity> read = IdentityOfPath(input.path);
    if (!read || !SameFile(*identity, *read)) continue;
    throw OutputIsInputError(std::string(output) + " is the same file as " + input.role + " " +
                             input.path + ", which would be overwritten; " + std::string(instead));
  }
}

void RefuseWritingAnInputAt(const std::string& path, std::string_view output,
                            const std::vector<InputFile>& inputs, std::string_view instead) {
  RefuseWritingAnInput(output, IdentityOfPath(path), inputs, instead);
}

void RefuseWritingAnInputThrough(int fd, std::string_view output,
                                 const std::vector<InputFile>& inputs, std::string_view instead) {
  RefuseWritingAnInput(output, IdentityOfDescriptor(fd), inputs, instead);
}

}  // namespace ktvcat
