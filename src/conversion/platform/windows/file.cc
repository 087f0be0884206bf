/*
 * Implements File on Win32 handles, kept as an intptr_t with kNoHandle standing for none. The
 * opening functions get their handle through Open and assign the caller's File only on success, so
 * a failed opening leaves it as it was. Reads and writes carry their own offset and do not depend
 * on the handle's current position. Both ways of closing forget the handle as they close it, so a
 * second close does nothing.
 */
#include "conversion/platform/file.h"

#include <windows.h>

#include <random>
#include <utility>

#include "conversion/platform/windows/file_status.h"
#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {
namespace {

static_assert(sizeof(intptr_t) == sizeof(HANDLE));

HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Every opening shares reading, writing and deleting, as a POSIX descriptor
// does: a source can be renamed or replaced while it is read (and is then
// told by its identity), and the run's own files can be renamed while open.
// Handles are not inherited by child processes.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Leaves *handle untouched on failure. The last error must be read right after CreateFileW, before
// another call can replace it.
std::error_code Open(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                     intptr_t* handle) {
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  const HANDLE opened = ::CreateFileW(WideFromUtf8(path).c_str(), access, kShareAll, &security,
                                      disposition, flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return LastWindowsError();
  *handle = reinterpret_cast<intptr_t>(opened);
  return {};
}

}  // namespace

std::error_code File::OpenForReading(const std::string& path, File* file) {
  intptr_t handle = kNoHandle;
  if (const std::error_code error =
          Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &handle)) {
    return error;
  }
  *file = File(handle);
  return {};
}

// Only the owner's write bit of `mode` counts: 0644 & 0200 is set and gives a normal file, 0444 &
// 0200 is zero and gives a read-only one. The read-only attribute binds later openings, not this
// handle, so the new file can still be filled through it.
std::error_code File::CreateNew(const std::string& path, uint32_t mode, File* file) {
  intptr_t handle = kNoHandle;
  // CREATE_NEW fails on any name that exists, a link included.
  const DWORD attributes = (mode & 0200) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
  if (const std::error_code error = Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                                         attributes | FILE_FLAG_OPEN_REPARSE_POINT, &handle)) {
    return error;
  }
  *file = File(handle);
  return {};
}

std::error_code File::CreateUnique(std::string_view prefix, uint32_t mode, File* file,
                                   std::string* path) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  // Both ends of the distribution are included: kLetters has 62 letters and a final NUL, so sizeof
  // is 63 and the last index picked is 61.
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate(prefix);
    for (int i = 0; i < 6; ++i) candidate.push_back(kLetters[pick(random)]);
    error = CreateNew(candidate, mode, file);
    if (!error) {
      *path = candidate;
      return {};
    }
    // Only a taken name is worth another draw; a missing folder, say, would fail the same way each
    // time. After the loop, *path gets the prefix with a literal XXXXXX, which names no file made
    // here.
    if (error != std::errc::file_exists) break;
  }
  *path = std::string(prefix) + "XXXXXX";
  return error;
}

std::error_code File::OpenLockFile(const std::string& path, bool create, File* file) {
  intptr_t handle = kNoHandle;
  // OPEN_ALWAYS makes the file when it is missing and opens an existing one without emptying it.
  // Read access is enough for LockFileEx.
  if (const std::error_code error =
          Open(path, GENERIC_READ, create ? OPEN_ALWAYS : OPEN_EXISTING,
               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &handle)) {
    return error;
  }
  File opened(handle);
  BY_HANDLE_FILE_INFORMATION info;
  // FILE_FLAG_OPEN_REPARSE_POINT opened a link itself and not its target, so its attribute shows
  // here and the link is refused before *file is set.
  if (::GetFileType(AsHandle(handle)) == FILE_TYPE_DISK &&
      ::GetFileInformationByHandle(AsHandle(handle), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  }
  *file = std::move(opened);
  return {};
}

std::error_code File::OpenToSync(const std::string& path, File* file) {
  intptr_t handle = kNoHandle;
  // FlushFileBuffers needs write access to a file; a folder is opened for
  // its attributes only (Windows has no folder sync, see SyncToDisk).
  std::error_code error = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, &handle);
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. When both attempts
  // fail, the caller gets the second one's error.
  if (error) {
    error = Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, &handle);
  }
  if (error) return error;
  *file = File(handle);
  return {};
}

// Success with a short *done means the end of the file. With 10 bytes in the file, an offset of 4
// and room for 16, the first round gets 6, the second starts at 10 and finds the end, and *done
// stays 6. After a real error, *done still counts the bytes already read.
std::error_code File::ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* done) const {
  *done = 0;
  while (*done < out.size()) {
    OVERLAPPED at{};
    const uint64_t position = offset + *done;
    at.Offset = static_cast<DWORD>(position);
    // The 64-bit position travels in two halves: 5 GiB is 0x140000000, so Offset is 0x40000000 and
    // OffsetHigh is 1.
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const size_t left = out.size() - *done;
    // ReadFile counts in a DWORD, so a larger request goes in pieces of at most 1 GiB.
    const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!::ReadFile(AsHandle(handle_), out.data() + *done, ask, &got, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      return WindowsError(error);
    }
    if (got == 0) break;
    *done += got;
  }
  return {};
}

// Goes on after a partial write until all of `data` is out; empty data succeeds without a call. On
// failure the part before `done` may already be in the file, and the caller is not told how much.
std::error_code File::WriteAt(uint64_t offset, std::span<const uint8_t> data) const {
  size_t done = 0;
  while (done < data.size()) {
    OVERLAPPED at{};
    const uint64_t position = offset + done;
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const size_t left = data.size() - done;
    const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!::WriteFile(AsHandle(handle_), data.data() + done, ask, &written, &at)) {
      return LastWindowsError();
    }
    done += written;
  }
  return {};
}

std::error_code File::SetSize(uint64_t size) const {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  // Sets the end directly, without moving the handle's position as SetEndOfFile would require.
  if (!::SetFileInformationByHandle(AsHandle(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    return LastWindowsError();
  }
  return {};
}

std::error_code File::Status(FileStatus* status) const {
  return StatusOfHandle(AsHandle(handle_), status);
}

std::error_code File::SyncToDisk() const {
  BY_HANDLE_FILE_INFORMATION info;
  // A folder's entries are NTFS's journal's to keep: nothing to flush.
  if (::GetFileInformationByHandle(AsHandle(handle_), &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return {};
  }
  // Also reached when the query above fails, so that the flush reports its own error.
  if (!::FlushFileBuffers(AsHandle(handle_))) return LastWindowsError();
  return {};
}

std::error_code File::SetMode(uint32_t mode) const {
  // Of the permission bits, Windows keeps one: whether the owner may write.
  FILE_BASIC_INFO basic{};
  // The set call below writes the whole structure, times included, so the present values are read
  // first and handed back.
  if (!::GetFileInformationByHandleEx(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic)) {
    return LastWindowsError();
  }
  DWORD attributes = basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL;
  if (mode & 0200) {
    attributes &= ~FILE_ATTRIBUTE_READONLY;
  } else {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  // FILE_ATTRIBUTE_NORMAL is valid only alone, hence its removal above. Zero would mean "leave the
  // attributes as they are": a file that was only read-only would stay so.
  if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
  if (attributes == basic.FileAttributes) return {};
  basic.FileAttributes = attributes;
  if (!::SetFileInformationByHandle(AsHandle(handle_), FileBasicInfo, &basic, sizeof basic)) {
    return LastWindowsError();
  }
  return {};
}

// Windows files have no owner and group ids (StatusOfHandle reports 0).
std::error_code File::SetOwner(uint32_t, uint32_t) const { return {}; }

std::error_code File::SetGroup(uint32_t) const { return {}; }

LockOutcome File::TryLock(LockMode mode, std::error_code& error) const {
  error.clear();
  OVERLAPPED whole{};
  const DWORD flags =
      LOCKFILE_FAIL_IMMEDIATELY | (mode == LockMode::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  // The range starts at offset 0 and spans the largest length two DWORDs can hold. It may reach
  // past the end of the file, so an empty lock file can be locked too.
  if (::LockFileEx(AsHandle(handle_), flags, 0, MAXDWORD, MAXDWORD, &whole)) {
    return LockOutcome::kLocked;
  }
  const DWORD failure = ::GetLastError();
  // Someone else's lock is an outcome, not an error: `error` stays clear and is set only with
  // kFailed.
  if (failure == ERROR_LOCK_VIOLATION || failure == ERROR_IO_PENDING) {
    return LockOutcome::kHeldElsewhere;
  }
  error = WindowsError(failure);
  return LockOutcome::kFailed;
}

void File::Close() {
  if (handle_ != kNoHandle) ::CloseHandle(AsHandle(std::exchange(handle_, kNoHandle)));
}

// Reports what CloseHandle says, but handle_ is reset even when it fails, so the call cannot be
// repeated.
std::error_code File::CloseChecked() {
  if (handle_ == kNoHandle) return {};
  if (!::CloseHandle(AsHandle(std::exchange(handle_, kNoHandle)))) return LastWindowsError();
  return {};
}

}  // namespace ktvcat::platform
