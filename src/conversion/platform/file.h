// An open file of the process's own, closed when the object goes.
//
// The ways a run opens files (to read a source, to create its private file
// exclusively, to lock a target, to flush a file or folder to the disk) and
// what it does through the open file (positioned reads, identity, mode and
// owner, sync, advisory locks). Every opening is closed across exec and
// never makes a terminal the controlling one.

#ifndef KTVCAT_CONVERSION_PLATFORM_FILE_H_
#define KTVCAT_CONVERSION_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "conversion/platform/file_system.h"

namespace ktvcat::platform {

enum class LockMode { kShared, kExclusive };

enum class LockOutcome {
  kLocked,         // the lock is this file's until it is closed
  kHeldElsewhere,  // another open file of the same file holds a lock that excludes it
  kFailed,         // the system refused for another reason (`error` says which)
};

class File {
 public:
  File() = default;
  // Closes the file (releasing its locks).
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` for reading. Never blocks (a FIFO is opened without waiting
  // for a writer); links are followed.
  static std::error_code OpenForReading(const std::string& path, File* file);

  // Creates a new file at `path`, for reading and writing, with the
  // permission bits `mode`. Fails with std::errc::file_exists when the name
  // exists (a link too: it is never followed).
  static std::error_code CreateNew(const std::string& path, uint32_t mode, File* file);

  // Creates a new file for reading and writing with the permission bits
  // `mode`, named `prefix` followed by six random characters (mkstemp(3));
  // `path` is set to its name. On failure `path` is the pattern tried, its
  // random part "XXXXXX".
  static std::error_code CreateUnique(std::string_view prefix, uint32_t mode, File* file,
                                      std::string* path);

  // Opens the lock file `path` read-only (enough for a lock), creating it
  // with mode 0644 when `create` and it is missing. Never follows a link
  // (std::errc::too_many_symbolic_link_levels when one is there) and never
  // blocks (a FIFO or device there is opened, not waited for).
  static std::error_code OpenLockFile(const std::string& path, bool create, File* file);

  // Opens the file or folder at `path` so that SyncToDisk() can flush it.
  static std::error_code OpenToSync(const std::string& path, File* file);

  bool is_open() const { return handle_ != kNoHandle; }

  // Reads into `out` from byte `offset` on, without a file position of its
  // own: up to out.size() bytes, fewer only at the file's end. `done` is set
  // to the bytes read, also when a read fails after some were read.
  std::error_code ReadAt(uint64_t offset, std::span<uint8_t> out, size_t* done) const;

  // Writes all of `data` from byte `offset` on (pwrite(2)), the file growing
  // as needed; an interrupted call is repeated.
  std::error_code WriteAt(uint64_t offset, std::span<const uint8_t> data) const;

  // Makes the file `size` bytes long (ftruncate(2)).
  std::error_code SetSize(uint64_t size) const;

  // What the open file is now (fstat(2)): the file that was opened, even
  // when another has taken its name since.
  std::error_code Status(FileStatus* status) const;

  // Flushes the file's data and size to the disk (fsync(2)).
  std::error_code SyncToDisk() const;

  // Sets the permission bits (kModeBits) of the file (fchmod(2)).
  std::error_code SetMode(uint32_t mode) const;

  // Gives the file to `owner` and `group` (fchown(2)). Changing the owner
  // clears the set-user-ID and set-group-ID bits.
  std::error_code SetOwner(uint32_t owner, uint32_t group) const;

  // Gives the file to `group`, keeping its owner.
  std::error_code SetGroup(uint32_t group) const;

  // Takes an advisory lock on the whole file without waiting (flock(2) with
  // LOCK_NB). Two Files of one process exclude each other as two processes
  // do. A shared lock taken is released with the file.
  LockOutcome TryLock(LockMode mode, std::error_code& error) const;

  // Closes the file now. Never throws.
  void Close();

  // Closes the file now and says whether the system reported an error in
  // doing so (a write it could not complete). The file is closed either way.
  std::error_code CloseChecked();

 private:
  // The system's handle: a descriptor on POSIX, a HANDLE on Windows.
  static constexpr intptr_t kNoHandle = -1;
  explicit File(intptr_t handle) : handle_(handle) {}

  intptr_t handle_ = kNoHandle;
};

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_FILE_H_
