// One run at a time into a target: an exclusive lock (flock(2)) on a lock
// file beside it, ".<target name>.ktvcat-lock" (file_names.h), held from before the first
// temporary file is touched until the catalogue is in place or removed.
//
// Beside the target rather than on it: a run replaces the target by renaming
// a new file over it, so a lock on the target would lock the old file while
// the next run locks the new one; and a new target does not exist yet
// (creating it to lock it would leave an empty file after a failed run).
// flock rather than fcntl locks: fcntl locks belong to the process, so two
// runs in one process would not exclude each other, and closing any other
// descriptor of the file would drop them.
//
// The lock file is removed at the end of a run, while it is still locked. A
// run that was waiting then holds the lock of a file that is no longer at
// that name; it notices and locks the new file instead. The lock file of a
// killed run is unlocked by the system and removed by the next run.

#ifndef KTVCAT_CONVERSION_TARGET_TARGET_LOCK_H_
#define KTVCAT_CONVERSION_TARGET_TARGET_LOCK_H_

#include <atomic>
#include <string>

#include "conversion/platform/file.h"

namespace ktvcat {

class TargetLock {
 public:
  // Takes the lock for `target`. When another run holds it, throws
  // ConversionError "another run is writing <shown_target>" at once, or with
  // `wait` waits until it is free, throwing CancelledError when `cancel` (may
  // be null) is set meanwhile. Throws ConversionError when the lock file
  // cannot be created, or when something other than a regular file (a link,
  // a FIFO, a device) has its name: that is never opened so that it blocks.
  TargetLock(const std::string& target, const std::string& shown_target, bool wait,
             const std::atomic<bool>* cancel);
  // Removes the lock file and releases the lock.
  ~TargetLock();
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

 private:
  std::string path_;
  platform::File file_;
};

// True when a run holds the lock of the target path `target` right now.
// False when it cannot tell (no such folder, a target a run would refuse).
bool TargetIsLocked(const std::string& target);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_TARGET_TARGET_LOCK_H_
