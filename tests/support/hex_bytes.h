// Bytes as upper-case hex pairs separated by spaces ("01 5A FF"), for
// messages of tests that compare binary keys.

#ifndef KTVCAT_TESTS_SUPPORT_HEX_BYTES_H_
#define KTVCAT_TESTS_SUPPORT_HEX_BYTES_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace ktvcat::test_support {

inline std::string HexBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
    out += buffer;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_SUPPORT_HEX_BYTES_H_
