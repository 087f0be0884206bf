/*
 * Recognises two exceptions by their dynamic type and puts the limit behind them into words;
 * DescribeException falls back on the exception's own text for others.
 */
#include "conversion/base/system_limit.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace ktvcat {

std::string SystemLimitText(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "out of memory: the limit on memory (ulimit -v) is too low for this file, or the "
           "system has no more memory";
  }
  // The category is compared as well as the number, because an error code's value has a meaning
  // only within its category.
  if (const auto* system = dynamic_cast<const std::system_error*>(&error);
      system != nullptr && system->code().value() == EAGAIN &&
      system->code().category() == std::generic_category()) {
    return std::string("cannot create a thread (") + system->what() +
           "); the limit on processes (ulimit -u) or on memory may be too low";
  }
  return "";
}

std::string DescribeException(const std::exception& error) {
  std::string limit = SystemLimitText(error);
  return limit.empty() ? error.what() : limit;
}

}  // namespace ktvcat
