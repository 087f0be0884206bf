/*
 * Reads a decimal as an integer of up to 38 digits plus a power-of-ten scale, then restates that
 * integer at the scale a column stores, using integer arithmetic throughout. JSON numbers are
 * dumped to text and take the same path through the parser as strings. ScaledDigits works on the
 * magnitude alone, so its caller applies the sign and checks any limit that depends on it.
 */
#include "mdbgen/exact_decimal.h"

#include <stdexcept>
#include <string>

namespace mdbgen {
namespace {

constexpr int kMaxDigits = 38;

[[noreturn]] void Fail(std::string_view text) {
  throw std::runtime_error("\"" + std::string(text) + "\" is not a decimal number");
}

}  // namespace

ExactDecimal ParseExactDecimal(std::string_view text) {
  ExactDecimal out;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    out.negative = text[i] == '-';
    ++i;
  }
  int significant = 0;
  int fraction_digits = 0;
  bool any_digit = false;
  bool in_fraction = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    any_digit = true;
    // Leading zeros are not significant: "0.001" has one significant digit but three fraction
    // digits.
    if (out.digits != 0 || c != '0') ++significant;
    // 38 nines still fit in 128 bits, so the multiplication below cannot wrap.
    if (significant > kMaxDigits) {
      throw std::runtime_error("\"" + std::string(text) + "\" has more than 38 digits");
    }
    out.digits = out.digits * 10 + static_cast<unsigned>(c - '0');
    if (in_fraction) ++fraction_digits;
  }
  if (!any_digit) Fail(text);
  int exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i] == '-';
      ++i;
    }
    if (i == text.size()) Fail(text);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      // Keeps the exponent from overflowing int and bounds the scaling loop below.
      if (exponent > 100) Fail(text);
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (i != text.size()) Fail(text);
  // "1.25e1" gives digits 125 and scale 1; "12e3" starts at scale -3 and the loop turns it into
  // 12000 at scale 0.
  int scale = fraction_digits - exponent;
  while (scale < 0) {
    if (out.digits != 0 && ++significant > kMaxDigits) {
      throw std::runtime_error("\"" + std::string(text) + "\" has more than 38 digits");
    }
    out.digits *= 10;
    ++scale;
  }
  out.scale = scale;
  if (out.digits == 0) out.negative = false;
  return out;
}

ExactDecimal ExactDecimalFromJson(const nlohmann::json& value) {
  if (value.is_string()) return ParseExactDecimal(value.get<std::string>());
  if (value.is_number_integer() || value.is_number_float()) return ParseExactDecimal(value.dump());
  // The replace handler keeps invalid UTF-8 inside the value from making dump() throw its own
  // error.
  throw std::runtime_error("expected a number or a decimal string, got " +
                           value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

unsigned __int128 ScaledDigits(const ExactDecimal& value, int scale, unsigned __int128 limit) {
  unsigned __int128 digits = value.digits;
  int from = value.scale;
  while (from > scale) {
    // Only zeros may be dropped: 1.2500 at scale 2 becomes 125, while 1.255 throws.
    if (digits % 10 != 0) {
      throw std::runtime_error("has more than " + std::to_string(scale) + " decimal places");
    }
    digits /= 10;
    --from;
  }
  while (from < scale) {
    // Tested before multiplying, so the product never passes the limit or wraps: with limit 999,
    // 99 may grow to 990 but 100 may not.
    if (digits > limit / 10) throw std::runtime_error("is out of range");
    digits *= 10;
    ++from;
  }
  if (digits > limit) throw std::runtime_error("is out of range");
  return digits;
}

}  // namespace mdbgen
