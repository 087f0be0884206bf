// Name matching as both databases do it: ASCII letters A-Z compare without
// regard to case; every other character must match exactly.

#ifndef KTVCAT_CONVERSION_BASE_ASCII_H_
#define KTVCAT_CONVERSION_BASE_ASCII_H_

#include <string_view>

namespace ktvcat {

constexpr char AsciiToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
  }
  return true;
}

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_ASCII_H_
