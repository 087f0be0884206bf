#include "conversion/query/han_order.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace ktvcat {
namespace {

// The built-in ranks are the committed file's, line for line.
TEST(HanOrderTest, RanksEveryIdeographAsTheCommittedFileOrdersIt) {
  std::ifstream in(KTVCAT_HAN_ORDER_FILE);
  ASSERT_TRUE(in) << KTVCAT_HAN_ORDER_FILE;
  std::string line;
  uint32_t rank = 0;
  size_t ideographs = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    ++rank;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const auto code_point = static_cast<char32_t>(std::stoul(word, nullptr, 16));
      ASSERT_EQ(HanRank(code_point), rank) << "U+" << word;
      ++ideographs;
    }
  }
  EXPECT_EQ(HanRankCount(), rank);
  EXPECT_GT(ideographs, 70000u);  // the URO, Extensions A and B, the compatibility block
  // Nothing else is ranked.
  for (const char32_t other : {U'a', U'\u3042', U'\uAC00', U'\u3007', U'\U0002A700'}) {
    EXPECT_EQ(HanRank(other), 0u) << static_cast<uint32_t>(other);
  }
}

// What the frozen ICU 72 order says where another ICU may read otherwise.
TEST(HanOrderTest, KeepsIcu72sReadings) {
  // 阿 (a) is first; 爱 (ai) early.
  EXPECT_EQ(HanRank(0x963F), 1u);
  EXPECT_LT(HanRank(0x963F), HanRank(0x7231));
  // 吖 U+5416 is read ya: after 川 (chuan), before 中 (zhong).
  EXPECT_GT(HanRank(0x5416), HanRank(0x5DDD));
  EXPECT_LT(HanRank(0x5416), HanRank(0x4E2D));
  // 重 U+91CD is read zhong (4th tone): right after 中 (zhong, 1st tone), far after 川.
  EXPECT_GT(HanRank(0x91CD), HanRank(0x4E2D));
  EXPECT_LT(HanRank(0x91CD) - HanRank(0x4E2D), 100u);
  // A compatibility ideograph ties with its canonical form: U+F900 = 豈 U+8C48.
  EXPECT_EQ(HanRank(0xF900), HanRank(0x8C48));
}

}  // namespace
}  // namespace ktvcat
