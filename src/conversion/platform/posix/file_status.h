// struct stat as the platform's FileStatus (POSIX implementation files only).

#ifndef KTVCAT_CONVERSION_PLATFORM_POSIX_FILE_STATUS_H_
#define KTVCAT_CONVERSION_PLATFORM_POSIX_FILE_STATUS_H_

#include <sys/stat.h>

#include "conversion/platform/file_system.h"

namespace ktvcat::platform {

FileStatus StatusFromStat(const struct stat& st);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_POSIX_FILE_STATUS_H_
