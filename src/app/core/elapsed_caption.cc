#include "app/core/elapsed_caption.h"

#include <cmath>

namespace ktvcat::app::core {

uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now) { return now - start; }

std::string FormatElapsedCaption(std::string_view pattern, uint32_t elapsed_ms,
                                 std::string_view decimal_separator) {
  // Seconds with two decimals, rounded half up from the binary value of
  // elapsed_ms / 1000.0 (as a decimal formatting of that double would), in
  // integer arithmetic, which no locale touches. Only a last digit of 5 can
  // land on either side of the half: the division rounded it up or down (or
  // not at all, as for 0.125), which the exact sign of seconds * 1000 - ms tells.
  const double seconds = static_cast<double>(elapsed_ms) / 1000.0;
  uint32_t hundredths = elapsed_ms / 10;
  const uint32_t thousandths = elapsed_ms % 10;
  if (thousandths > 5 ||
      (thousandths == 5 && std::fma(seconds, 1000.0, -static_cast<double>(elapsed_ms)) >= 0)) {
    ++hundredths;
  }
  std::string number = std::to_string(hundredths / 100);
  number.append(decimal_separator);
  number += static_cast<char>('0' + hundredths % 100 / 10);
  number += static_cast<char>('0' + hundredths % 10);

  std::string caption;
  caption.reserve(pattern.size() + number.size());
  size_t from = 0;
  for (size_t at = pattern.find("%f"); at != std::string_view::npos;
       at = pattern.find("%f", from)) {
    caption.append(pattern.substr(from, at - from)).append(number);
    from = at + 2;
  }
  caption.append(pattern.substr(from));
  return caption;
}

}  // namespace ktvcat::app::core
