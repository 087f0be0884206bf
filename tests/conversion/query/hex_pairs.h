// Reading the ideograph data files of data/han-order in the tests.

#ifndef KTVCAT_TESTS_CONVERSION_QUERY_HEX_PAIRS_H_
#define KTVCAT_TESTS_CONVERSION_QUERY_HEX_PAIRS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ktvcat::test_support {

// The two hexadecimal fields at the start of each line of a data file.
inline std::vector<std::pair<uint32_t, uint32_t>> HexPairs(const char* path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string first;
    std::string second;
    fields >> first >> second;
    pairs.emplace_back(std::stoul(first, nullptr, 16), std::stoul(second, nullptr, 16));
  }
  return pairs;
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_CONVERSION_QUERY_HEX_PAIRS_H_
