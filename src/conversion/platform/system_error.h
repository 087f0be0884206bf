// The errors of the system's calls, as std::error_code.
//
// Every function of the platform that can fail returns (or fills) a
// std::error_code. On POSIX it is the errno value in std::generic_category,
// so that its message() is strerror's text; another system gives its own
// codes, but they compare equal to the std::errc conditions the callers ask
// about (no_such_file_or_directory, file_exists, too_many_symbolic_link_levels,
// filename_too_long, too_many_files_open, ...) wherever the condition applies.

#ifndef KTVCAT_CONVERSION_PLATFORM_SYSTEM_ERROR_H_
#define KTVCAT_CONVERSION_PLATFORM_SYSTEM_ERROR_H_

#include <system_error>

namespace ktvcat::platform {

// True when `error` says the disk or the user's quota is full (POSIX: ENOSPC,
// EDQUOT).
bool IsDiskFull(const std::error_code& error);

// The code of the system's error number `number` as SQLite reports it
// (sqlite3_system_errno: errno on POSIX).
std::error_code SystemError(int number);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_SYSTEM_ERROR_H_
