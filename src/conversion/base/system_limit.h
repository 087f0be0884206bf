// Words for the exceptions that a system limit raises, so that the message a
// user gets names the limit instead of "std::bad_alloc" or "Resource
// temporarily unavailable".

#ifndef KTVCAT_CONVERSION_BASE_SYSTEM_LIMIT_H_
#define KTVCAT_CONVERSION_BASE_SYSTEM_LIMIT_H_

#include <exception>
#include <string>

namespace ktvcat {

// What `error` means when a system limit raised it, with the limit named:
// memory exhaustion (std::bad_alloc) and a thread that cannot be created
// (std::system_error with EAGAIN from std::thread). "" for any other exception.
std::string SystemLimitText(const std::exception& error);

// SystemLimitText(error) when it names a limit, error.what() otherwise.
std::string DescribeException(const std::exception& error);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_SYSTEM_LIMIT_H_
