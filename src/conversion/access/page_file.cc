/*
 * Opens a regular file for reads at given offsets and reports failures as ConversionError, whose
 * kind tells an unreadable source from a damaged one. The constructor examines the path before
 * opening it; after that, ReadAt either fills the whole buffer or throws, so callers never handle
 * a short read.
 */
#include "conversion/access/page_file.h"

#include "conversion/access/file_header.h"
#include "conversion/base/error.h"
#include "conversion/platform/file_system.h"

namespace ktvcat {

PageFile::PageFile(const std::string& path) : path_(path) {
  platform::FileStatus status;
  if (const std::error_code error = platform::StatusOf(path, platform::Links::kFollow, &status)) {
    if (error == std::errc::no_such_file_or_directory) {
      throw ConversionError(OpenErrorPrefix(path) + "the file does not exist",
                            ErrorKind::kSourceUnreadable);
    }
    throw ConversionError(OpenErrorPrefix(path) + error.message(), ErrorKind::kSourceUnreadable);
  }
  if (status.type == platform::FileType::kFolder) {
    throw ConversionError(OpenErrorPrefix(path) + "it is a directory",
                          ErrorKind::kSourceUnreadable);
  }
  // Decided before the open, because opening a named pipe for reading can block until a writer
  // appears.
  if (status.type != platform::FileType::kRegular) {
    throw ConversionError(OpenErrorPrefix(path) + "not a regular file",
                          ErrorKind::kSourceUnreadable);
  }
  if (const std::error_code error = platform::File::OpenForReading(path, &file_)) {
    throw ConversionError(
        OpenErrorPrefix(path) + "the file cannot be read (" + error.message() + ")",
        ErrorKind::kSourceUnreadable);
  }
  // This is the size seen before the open; it does not follow later growth.
  size_ = static_cast<uint64_t>(status.identity.size);
}

void PageFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  if (const std::error_code error = file_.ReadAt(offset, out, &done)) {
    throw ConversionError("cannot read the Access database \"" + path_ + "\" at byte " +
                              std::to_string(offset + done) + ": " + error.message(),
                          ErrorKind::kSourceUnreadable);
  }
  // No error but too few bytes means the end of the file: 1000 of 4096 bytes read at 8192 reports
  // byte 9192.
  if (done < out.size()) {
    throw ConversionError("cannot read the Access database \"" + path_ + "\" at byte " +
                              std::to_string(offset + done) + ": the file ends there (truncated)",
                          ErrorKind::kSourceDamaged);
  }
}

}  // namespace ktvcat
