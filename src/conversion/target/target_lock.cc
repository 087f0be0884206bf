#include "conversion/target/target_lock.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "conversion/base/error.h"
#include "conversion/platform/file_system.h"
#include "conversion/target/file_names.h"
#include "conversion/target/target_file.h"

namespace ktvcat {
namespace {

constexpr std::chrono::milliseconds kWaitStep{50};

// True when `file` is still the file at `path` (not removed by the run that held it).
bool IsFileAt(const platform::File& file, const std::string& path) {
  platform::FileStatus held;
  platform::FileStatus named;
  return !file.Status(&held) && !platform::StatusOf(path, platform::Links::kDoNotFollow, &named) &&
         held.identity.device == named.identity.device &&
         held.identity.inode == named.identity.inode;
}

bool IsRegularFile(const platform::File& file) {
  platform::FileStatus status;
  return !file.Status(&status) && status.type == platform::FileType::kRegular;
}

}  // namespace

TargetLock::TargetLock(const std::string& target, const std::string& shown_target, bool wait,
                       const std::atomic<bool>* cancel)
    : path_(LockPathFor(target)) {
  while (true) {
    // Read-only is enough for the lock, and lets runs of other users that may
    // write the folder open a lock file this user created. Not blocking, so
    // that a FIFO or a device planted at the name cannot hold the run in
    // its opening; no link is followed.
    platform::File file;
    if (const std::error_code error = platform::File::OpenLockFile(path_, true, &file)) {
      throw ConversionError("cannot create the lock file " + path_ + ": " +
                                (error == std::errc::too_many_symbolic_link_levels
                                     ? std::string("a symbolic link is there; remove it")
                                     : error.message()),
                            error == std::errc::too_many_files_open ||
                                    error == std::errc::too_many_files_open_in_system
                                ? ErrorKind::kOther
                                : ErrorKind::kTargetFolderNotWritable);
    }
    if (!IsRegularFile(file)) {
      throw ConversionError("cannot use the lock file " + path_ +
                            ": it is not a regular file; remove it");
    }
    std::error_code error;
    switch (file.TryLock(platform::LockMode::kExclusive, error)) {
      case platform::LockOutcome::kLocked:
        if (IsFileAt(file, path_)) {
          file_ = std::move(file);
          return;
        }
        continue;  // the previous run removed it on its way out: lock the new one
      case platform::LockOutcome::kFailed:
        throw ConversionError("cannot lock " + path_ + ": " + error.message());
      case platform::LockOutcome::kHeldElsewhere:
        break;
    }
    file.Close();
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
  (void)platform::RemoveFile(path_);
  file_.Close();
}

bool TargetIsLocked(const std::string& target) {
  std::string file;
  try {
    file = FileToReplace(target);
  } catch (const ConversionError&) {
    return false;
  }
  platform::File lock;
  if (platform::File::OpenLockFile(LockPathFor(file), false, &lock) || !IsRegularFile(lock)) {
    return false;
  }
  std::error_code error;
  // Closing the file also releases the shared lock when it was taken.
  return lock.TryLock(platform::LockMode::kShared, error) == platform::LockOutcome::kHeldElsewhere;
}

}  // namespace ktvcat
