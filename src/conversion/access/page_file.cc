#include "conversion/access/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "conversion/access/file_header.h"
#include "conversion/base/error.h"

namespace ktvcat {

PageFile::PageFile(const std::string& path) : path_(path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int error = errno;
    if (error == ENOENT) {
      throw ConversionError(OpenErrorPrefix(path) + "the file does not exist",
                            ErrorKind::kSourceUnreadable);
    }
    throw ConversionError(OpenErrorPrefix(path) + std::strerror(error),
                          ErrorKind::kSourceUnreadable);
  }
  if (S_ISDIR(st.st_mode)) {
    throw ConversionError(OpenErrorPrefix(path) + "it is a directory",
                          ErrorKind::kSourceUnreadable);
  }
  if (!S_ISREG(st.st_mode)) {
    throw ConversionError(OpenErrorPrefix(path) + "not a regular file",
                          ErrorKind::kSourceUnreadable);
  }
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) {
    throw ConversionError(
        OpenErrorPrefix(path) + "the file cannot be read (" + std::strerror(errno) + ")",
        ErrorKind::kSourceUnreadable);
  }
  size_ = static_cast<uint64_t>(st.st_size);
}

PageFile::~PageFile() {
  if (fd_ >= 0) ::close(fd_);
}

void PageFile::ReadAt(uint64_t offset, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw ConversionError("cannot read the Access database \"" + path_ + "\" at byte " +
                                std::to_string(offset + done) + ": " + std::strerror(errno),
                            ErrorKind::kSourceUnreadable);
    }
    if (n == 0) {
      throw ConversionError("cannot read the Access database \"" + path_ + "\" at byte " +
                                std::to_string(offset + done) + ": the file ends there (truncated)",
                            ErrorKind::kSourceDamaged);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace ktvcat
