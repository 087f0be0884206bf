#include "conversion/target/target_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "conversion/base/error.h"
#include "conversion/target/target_file.h"
#include "conversion/target/temp_file.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kWaitStep{50};

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// True when `fd` is still the file at `path` (not removed by the run that held it).
bool IsFileAt(int fd, const fs::path& path) {
  struct stat held;
  struct stat named;
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

fs::path LockPathFor(const fs::path& target) {
  return FolderOf(target) / ("." + NameStemFor(target) + ".ktvcat-lock");
}

TargetLock::TargetLock(const fs::path& target, const std::string& shown_target, bool wait,
                       const std::atomic<bool>* cancel)
    : path_(LockPathFor(target)) {
  while (true) {
    // Read-only is enough for flock, and lets runs of other users that may
    // write the folder open a lock file this user created. Not blocking, so
    // that a FIFO or a device planted at the name cannot hold the run in
    // open(2); no link is followed.
    const int fd = ::open(
        path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int error = errno;
      throw ConversionError("cannot create the lock file " + path_.string() + ": " +
                                (error == ELOOP ? std::string("a symbolic link is there; remove it")
                                                : ErrnoText(error)),
                            error == EMFILE || error == ENFILE
                                ? ErrorKind::kOther
                                : ErrorKind::kTargetFolderNotWritable);
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      throw ConversionError("cannot use the lock file " + path_.string() +
                            ": it is not a regular file; remove it");
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (IsFileAt(fd, path_)) {
        fd_ = fd;
        return;
      }
      ::close(fd);  // the previous run removed it on its way out: lock the new one
      continue;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) {
      throw ConversionError("cannot lock " + path_.string() + ": " + ErrnoText(error));
    }
    if (!wait) {
      throw ConversionError("another run is writing " + shown_target,
                            ErrorKind::kTargetNotReplaceable);
    }
    if (cancel != nullptr && cancel->load()) throw CancelledError();
    std::this_thread::sleep_for(kWaitStep);
    if (cancel != nullptr && cancel->load()) throw CancelledError();
  }
}

TargetLock::~TargetLock() {
  ::unlink(path_.c_str());
  ::close(fd_);
}

bool TargetIsLocked(const std::string& target) {
  fs::path file;
  try {
    file = FileToReplace(target);
  } catch (const ConversionError&) {
    return false;
  }
  const int fd =
      ::open(LockPathFor(file).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);  // also releases the shared lock when it was taken
  return locked;
}

}  // namespace ktvcat
