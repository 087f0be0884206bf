// The one rule for what a command writes: never a file it reads.
//
// A command given its own input as an output (`export Song.mdb t -o
// Song.mdb`, a target that is a link to the source, a shell that sends
// standard output into the source with `>>` or `1<>`) would destroy that
// input, and then fail on it. Every output is therefore compared with every
// input before anything is written to it: the same file by device and inode,
// so that a path spelled otherwise (relative or absolute), a hard link and
// symbolic links are all found. Outputs that store nothing (a terminal,
// /dev/null, a pipe, a socket) are never refused: writing to them cannot
// destroy what they would be read from.

#ifndef KTVCAT_CONVERSION_JOB_OUTPUT_GUARD_H_
#define KTVCAT_CONVERSION_JOB_OUTPUT_GUARD_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/platform/file_system.h"

namespace ktvcat {

// A file a command reads, as the person named it.
struct InputFile {
  std::string role;  // what it is to the command: "the source database", "the old catalogue"
  std::string path;
};

// An output that is one of the command's inputs, refused before it was written.
class OutputIsInputError : public ConversionError {
 public:
  using ConversionError::ConversionError;
};

// Throws OutputIsInputError when `output` (the status of what is about to
// be written; nullopt for nothing there yet) is the same stored file (a
// regular file or a block device) as one of `inputs`. The message names
// both: "<output> is the same file as <role> <path>, which would be
// overwritten; <instead>", e.g. "the output file x.csv is the same file as
// the source database Song.mdb, which would be overwritten; choose another
// output file". An input that cannot be looked at (missing) is skipped: it
// cannot be overwritten either.
void RefuseWritingAnInput(std::string_view output,
                          const std::optional<platform::FileStatus>& status,
                          const std::vector<InputFile>& inputs, std::string_view instead);

// RefuseWritingAnInput for the file at `path` (symbolic links followed),
// described as `output`.
void RefuseWritingAnInputAt(const std::string& path, std::string_view output,
                            const std::vector<InputFile>& inputs, std::string_view instead);

// RefuseWritingAnInput for the open descriptor `fd` (standard output or
// error, platform/console.h), described as `output`.
void RefuseWritingAnInputThrough(int fd, std::string_view output,
                                 const std::vector<InputFile>& inputs, std::string_view instead);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_OUTPUT_GUARD_H_
