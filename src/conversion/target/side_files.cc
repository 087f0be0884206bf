#include "conversion/target/side_files.h"

#include <string>
#include <system_error>

#include "conversion/base/error.h"
#include "conversion/platform/file_system.h"
#include "conversion/target/file_names.h"

namespace ktvcat {
namespace {

// A name beside `target` that nothing has, of the pattern of a run's
// temporary files (so that it never looks like a catalogue or a side file of one).
std::string UnusedNameBeside(const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = TemporaryPathFor(target, RandomNamePart());
    platform::FileStatus info;
    if (platform::StatusOf(candidate, platform::Links::kDoNotFollow, &info) ==
        std::errc::no_such_file_or_directory) {
      return candidate;
    }
  }
  throw ConversionError("cannot find a free name beside " + target +
                        " to set its old journal aside");
}

}  // namespace

SideFilesAside::SideFilesAside(const std::string& target) {
  try {
    for (const std::string& side : SqliteSideFilesOf(target)) {
      platform::FileStatus info;
      if (const std::error_code error =
              platform::StatusOf(side, platform::Links::kDoNotFollow, &info)) {
        // A name too long for the folder cannot be there either.
        if (error == std::errc::no_such_file_or_directory ||
            error == std::errc::filename_too_long) {
          continue;
        }
        throw ConversionError(
            "cannot look at " + side + ", beside the catalogue: " + error.message(),
            ErrorKind::kTargetNotReplaceable);
      }
      if (info.type != platform::FileType::kRegular &&
          info.type != platform::FileType::kSymbolicLink) {
        throw ConversionError(
            "cannot write the catalogue " + target + ": " + side +
                " is not a file; SQLite would take it for the catalogue's journal, so remove it",
            ErrorKind::kTargetNotReplaceable);
      }
      const std::string aside = UnusedNameBeside(target);
      if (const std::error_code error = platform::RenameOver(side, aside)) {
        throw ConversionError(
            "cannot move the old journal " + side + " away from the catalogue: " + error.message(),
            ErrorKind::kTargetNotReplaceable);
      }
      moved_.emplace_back(side, aside);
    }
  } catch (...) {
    PutBack();
    throw;
  }
}

SideFilesAside::~SideFilesAside() { PutBack(); }

void SideFilesAside::PutBack() {
  for (const auto& [from, to] : moved_) (void)platform::RenameOver(to, from);
  moved_.clear();
}

void SideFilesAside::Discard() {
  for (const auto& [from, to] : moved_) (void)platform::RemoveFile(to);
  moved_.clear();
}

}  // namespace ktvcat
