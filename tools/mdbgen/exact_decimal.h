// Exact decimal numbers for Currency and Decimal columns: parsed from text
// ("-12.3456", "1e-4") or from a JSON number through its shortest round-trip
// text, so that 0.0001 stays 0.0001 and no binary rounding creeps in.

#ifndef KTVCAT_TOOLS_MDBGEN_EXACT_DECIMAL_H_
#define KTVCAT_TOOLS_MDBGEN_EXACT_DECIMAL_H_

#include <nlohmann/json.hpp>
#include <string_view>

namespace mdbgen {

struct ExactDecimal {
  bool negative = false;
  unsigned __int128 digits = 0;  // value = digits / 10^scale
  int scale = 0;
};

// Parses [+-]digits[.digits][e[+-]digits]; throws std::runtime_error on other
// text or more than 38 significant digits.
ExactDecimal ParseExactDecimal(std::string_view text);

// A JSON number or decimal string; throws std::runtime_error for other JSON.
ExactDecimal ExactDecimalFromJson(const nlohmann::json& value);

// digits * 10^(scale - value.scale): the value in units of 10^-scale. Throws
// std::runtime_error when the value has more decimal places than `scale`
// (trailing zeros do not count) or the result exceeds `limit`.
unsigned __int128 ScaledDigits(const ExactDecimal& value, int scale, unsigned __int128 limit);

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_EXACT_DECIMAL_H_
