/*
 * Decides when a text can be bound as an integer, by its spelling and by the column's declared
 * type.
 */
#include "conversion/sqlite/integer_text.h"

#include <charconv>
#include <system_error>

namespace ktvcat {

std::optional<int64_t> CanonicalInteger(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
  // Refuses "007", "-05" and "-0", which would not print back as written.
  if (digits.front() == '0' && (digits.size() > 1 || negative)) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets the error; "12a" parses but stops short of the end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool HasIntegerAffinity(std::string_view declared_type) {
  for (size_t i = 0; i + 3 <= declared_type.size(); ++i) {
    // Setting bit 0x20 folds ASCII capitals to lower case.
    if ((declared_type[i] | 0x20) == 'i' && (declared_type[i + 1] | 0x20) == 'n' &&
        (declared_type[i + 2] | 0x20) == 't') {
      return true;
    }
  }
  return false;
}

}  // namespace ktvcat
