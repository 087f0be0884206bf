/*
 * Wraps errno values as generic-category codes and counts an exhausted quota as a full disk, like
 * ENOSPC.
 */
#include "conversion/platform/system_error.h"

#include <cerrno>

namespace ktvcat::platform {

bool IsDiskFull(const std::error_code& error) {
  return error.category() == std::generic_category() &&
         (error.value() == ENOSPC || error.value() == EDQUOT);
}

std::error_code SystemError(int number) { return {number, std::generic_category()}; }

}  // namespace ktvcat::platform
