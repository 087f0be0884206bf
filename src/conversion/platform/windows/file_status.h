// What an open handle is, as the platform's FileStatus (Windows
// implementation files only).

#ifndef KTVCAT_CONVERSION_PLATFORM_WINDOWS_FILE_STATUS_H_
#define KTVCAT_CONVERSION_PLATFORM_WINDOWS_FILE_STATUS_H_

#include <windows.h>

#include <system_error>

#include "conversion/platform/file_system.h"

namespace ktvcat::platform {

// The status of the file, folder, device or pipe `handle` is open on.
// Windows has no permission bits: a file gets 0644 (0444 when read-only), a
// folder 0755; owner and group are 0. The status change time is NTFS's
// ChangeTime; the device and inode are the volume's serial number and the
// file's index.
std::error_code StatusOfHandle(HANDLE handle, FileStatus* status);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_WINDOWS_FILE_STATUS_H_
