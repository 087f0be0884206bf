/*
 * Implements File on POSIX descriptors. The opening functions get a descriptor from Open or
 * mkostemp and hand the caller a File once that has succeeded; the other methods act on the stored
 * handle. Reads and writes carry their own offset, so they neither use nor move the file position.
 * Failures come back as errno in the generic category.
 */
#include "conversion/platform/file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "conversion/platform/posix/file_status.h"

namespace ktvcat::platform {
namespace {

// Must be called straight after the failed call, before anything else can change errno.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Opens `path` with `flags`, closed across exec and never the controlling terminal.
std::error_code Open(const std::string& path, int flags, mode_t mode, intptr_t* handle) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  if (fd < 0) return LastError();
  *handle = fd;
  return {};
}

}  // namespace

std::error_code File::OpenForReading(const std::string& path, File* file) {
  intptr_t handle = kNoHandle;
  // O_NONBLOCK keeps the open from waiting when `path` is a FIFO that has no writer.
  if (const std::error_code error = Open(path, O_RDONLY | O_NONBLOCK, 0, &handle)) {
    return error;
  }
  *file = File(handle);
  return {};
}

std::error_code File::CreateNew(const std::string& path, uint32_t mode, File* file) {
  intptr_t handle = kNoHandle;
  // O_EXCL makes the call fail when the name already exists, so an existing file is never opened
  // or truncated here.
  if (const std::error_code error =
          Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, static_cast<mode_t>(mode), &handle)) {
    return error;
  }
  *file = File(handle);
  return {};
}

std::error_code File::CreateUnique(std::string_view prefix, uint32_t mode, File* file,
                                   std::string* path) {
  *path = std::string(prefix) + "XXXXXX";
  // mkostemp writes the chosen name into the string's own buffer and creates the file with mode
  // 0600.
  const int fd = ::mkostemp(path->data(), O_CLOEXEC);
  if (fd < 0) {
    const std::error_code error = LastError();
    // Restores the template, so that a failed call leaves a predictable text in `path`.
    path->replace(prefix.size(), std::string::npos, "XXXXXX");  // mkostemp may have filled it
    return error;
  }
  *file = File(fd);
  // fchmod sets `mode` exactly, without the umask that applies to a mode given to open. When it
  // fails, `file` and `path` are already set, so the caller holds an existing file.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return LastError();
  return {};
}

std::error_code File::OpenLockFile(const std::string& path, bool create, File* file) {
  intptr_t handle = kNoHandle;
  // Reading access is enough, since flock does not depend on how the file was opened. The mode
  // 0644 matters only when O_CREAT makes the file.
  if (const std::error_code error =
          Open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | (create ? O_CREAT : 0), 0644, &handle)) {
    return error;
  }
  *file = File(handle);
  return {};
}

std::error_code File::OpenToSync(const std::string& path, File* file) {
  intptr_t handle = kNoHandle;
  if (const std::error_code error = Open(path, O_RDONLY, 0, &handle)) return error;
  *file = File(handle);
  return {};
}

std::error_code File::ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* done) const {
  const int fd = static_cast<int>(handle_);
  *done = 0;
  // pread may return fewer bytes than asked for. With 10 bytes wanted and 4 read, the next round
  // asks for 6 bytes at offset + 4.
  while (*done < out.size()) {
    const ssize_t got =
        ::pread(fd, out.data() + *done, out.size() - *done, static_cast<off_t>(offset + *done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // End of file ends the loop without an error; the caller sees it by `done` being smaller than
    // out.size().
    if (got == 0) break;
    *done += static_cast<size_t>(got);
  }
  return {};
}

std::error_code File::WriteAt(uint64_t offset, std::span<const uint8_t> data) const {
  const int fd = static_cast<int>(handle_);
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      // A signal arrived before anything was written, so the same piece is tried again.
      if (errno == EINTR) continue;
      return LastError();
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

std::error_code File::SetSize(uint64_t size) const {
  if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0) return LastError();
  return {};
}

std::error_code File::Status(FileStatus* status) const {
  struct stat st;
  if (::fstat(static_cast<int>(handle_), &st) != 0) return LastError();
  *status = StatusFromStat(st);
  return {};
}

std::error_code File::SyncToDisk() const {
  if (::fsync(static_cast<int>(handle_)) != 0) return LastError();
  return {};
}

std::error_code File::SetMode(uint32_t mode) const {
  if (::fchmod(static_cast<int>(handle_), static_cast<mode_t>(mode)) != 0) return LastError();
  return {};
}

std::error_code File::SetOwner(uint32_t owner, uint32_t group) const {
  if (::fchown(static_cast<int>(handle_), static_cast<uid_t>(owner), static_cast<gid_t>(group)) !=
      0) {
    return LastError();
  }
  return {};
}

std::error_code File::SetGroup(uint32_t group) const {
  // An owner of -1 tells fchown to leave the owner as it is.
  if (::fchown(static_cast<int>(handle_), static_cast<uid_t>(-1), static_cast<gid_t>(group)) != 0) {
    return LastError();
  }
  return {};
}

LockOutcome File::TryLock(LockMode mode, std::error_code& error) const {
  error.clear();
  // LOCK_NB makes flock return at once instead of waiting for the holder.
  const int operation = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  if (::flock(static_cast<int>(handle_), operation) == 0) return LockOutcome::kLocked;
  // A lock held through another open of the file is an ordinary outcome, so `error` stays clear.
  if (errno == EWOULDBLOCK) return LockOutcome::kHeldElsewhere;
  error = LastError();
  return LockOutcome::kFailed;
}

void File::Close() { (void)CloseChecked(); }

std::error_code File::CloseChecked() {
  if (handle_ == kNoHandle) return {};
  // The handle is forgotten before the result is known, so a failed close is not repeated on a
  // number that may by then belong to another file.
  if (::close(static_cast<int>(std::exchange(handle_, kNoHandle))) != 0) return LastError();
  return {};
}

}  // namespace ktvcat::platform
