/*
 * Implements PageFile with POSIX descriptors: mkstemp creates the temporary file, pwrite places
 * each page by its number, and rename publishes the result. Commit must come last, since it gives
 * up the descriptor that Write uses.
 */
#include "mdbgen/page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace mdbgen {
namespace {

// Reads errno, so it must be called before another system call can change it.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

PageFile::PageFile(std::string path) : path_(std::move(path)) {
  // mkstemp replaces the six X characters in place, so it needs a writable buffer ending in a zero
  // byte.
  std::vector<char> name(path_.begin(), path_.end());
  const std::string suffix = ".tmp-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  fd_ = mkstemp(name.data());
  if (fd_ < 0) throw std::runtime_error(SystemError("cannot create", path_ + suffix));
  temp_path_ = name.data();
  // mkstemp creates the file with mode 0600, which the rename would carry over to the finished
  // database.
  fchmod(fd_, 0644);
}

PageFile::~PageFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_ && !temp_path_.empty()) unlink(temp_path_.c_str());
}

uint32_t PageFile::Allocate(uint32_t count) {
  const uint32_t first = page_count_;
  page_count_ += count;
  return first;
}

void PageFile::Write(uint32_t page_number, const Page& page) {
  if (page_number >= page_count_) {
    throw std::logic_error("page " + std::to_string(page_number) + " was not allocated");
  }
  const off_t offset = static_cast<off_t>(page_number) * static_cast<off_t>(jet4::kPageSize);
  size_t done = 0;
  while (done < page.size()) {
    // pwrite may store fewer bytes than asked. After 1000 of 4096, the next turn writes the other
    // 3096 at offset + 1000.
    const ssize_t n = pwrite(fd_, page.data() + done, page.size() - done, offset + done);
    if (n < 0) {
      // A signal interrupted the call before it wrote anything, so the same range is tried again.
      if (errno == EINTR) continue;
      throw std::runtime_error(SystemError("cannot write", temp_path_));
    }
    done += static_cast<size_t>(n);
  }
}

void PageFile::Commit() {
  const off_t size = static_cast<off_t>(page_count_) * static_cast<off_t>(jet4::kPageSize);
  if (ftruncate(fd_, size) != 0) throw std::runtime_error(SystemError("cannot size", temp_path_));
  if (close(fd_) != 0) {
    // Cleared even on failure so that the destructor does not close the same descriptor twice.
    fd_ = -1;
    throw std::runtime_error(SystemError("cannot close", temp_path_));
  }
  fd_ = -1;
  // Both names are in the same directory, so this stays on one file system and replaces an
  // existing target in one step.
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    throw std::runtime_error(SystemError("cannot rename " + temp_path_ + " to", path_));
  }
  committed_ = true;
}

}  // namespace mdbgen
