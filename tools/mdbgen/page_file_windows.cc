// PageFile (page_file.h) on Windows: msvcrt's descriptors over a file opened
// by its UTF-16 name, and MoveFileExW, which replaces an existing target as
// rename(2) does (msvcrt's rename refuses to).

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>

#include "mdbgen/page_file.h"

namespace mdbgen {
namespace {

// Converts a UTF-8 path for the wide-character calls, first measuring and then filling. Empty
// input returns early because MultiByteToWideChar treats a length of 0 as an error. The explicit
// length leaves out a terminator, which std::wstring supplies itself.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

PageFile::PageFile(std::string path) : path_(std::move(path)) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  // The bounds are inclusive and sizeof counts the terminating zero: 63 bytes give indexes 0 to
  // 61, the last being '9'.
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  // Another name is tried only while the last one was already taken; a different error, such as a
  // missing directory, would meet every name alike and ends the loop.
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    std::string name = path_ + ".tmp-";
    for (int i = 0; i < 6; ++i) name.push_back(kLetters[pick(random)]);
    // _O_EXCL makes the call fail instead of opening a file that exists. _O_BINARY keeps the
    // runtime from expanding each 0x0A byte of a page into two bytes, which would shift everything
    // after it.
    if (_wsopen_s(&fd_, Wide(name).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE) == 0) {
      temp_path_ = name;
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd_ < 0) throw std::runtime_error(SystemError("cannot create", path_ + ".tmp-XXXXXX"));
}

PageFile::~PageFile() {
  // The descriptor must be closed first, as Windows does not delete a file that is held open this
  // way.
  if (fd_ >= 0) _close(fd_);
  if (!committed_ && !temp_path_.empty()) DeleteFileW(Wide(temp_path_).c_str());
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
  const int64_t offset = static_cast<int64_t>(page_number) * static_cast<int64_t>(jet4::kPageSize);
  // The write call takes no position, so the file position is set here; each _write then advances
  // it, and the loop needs to track only `done`.
  if (_lseeki64(fd_, offset, SEEK_SET) != offset) {
    throw std::runtime_error(SystemError("cannot write", temp_path_));
  }
  size_t done = 0;
  while (done < page.size()) {
    const int n = _write(fd_, page.data() + done, static_cast<unsigned>(page.size() - done));
    if (n < 0) throw std::runtime_error(SystemError("cannot write", temp_path_));
    done += static_cast<size_t>(n);
  }
}

void PageFile::Commit() {
  const int64_t size = static_cast<int64_t>(page_count_) * static_cast<int64_t>(jet4::kPageSize);
  // Takes a 64-bit size and fills any extension with zero bytes.
  if (_chsize_s(fd_, size) != 0) throw std::runtime_error(SystemError("cannot size", temp_path_));
  if (_close(fd_) != 0) {
    // The descriptor is given up even when closing fails, so the destructor must not close it
    // again.
    fd_ = -1;
    throw std::runtime_error(SystemError("cannot close", temp_path_));
  }
  fd_ = -1;
  // Needs the file closed, like the deletion. This is a Win32 call that reports through
  // GetLastError and not errno, so SystemError would give the wrong reason.
  if (!MoveFileExW(Wide(temp_path_).c_str(), Wide(path_).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    throw std::runtime_error("cannot rename " + temp_path_ + " to " + path_ + ": Windows error " +
                             std::to_string(GetLastError()));
  }
  committed_ = true;
}

}  // namespace mdbgen
