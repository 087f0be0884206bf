#include "conversion/query/han_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "conversion/query/hex_pairs.h"

namespace ktvcat {
namespace {

using test_support::HexPairs;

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

// Where an ideograph's bytes sort: its weight, then (after the weight) its rank.
std::tuple<uint32_t, bool, uint32_t> Place(char32_t code_point) {
  const IdeographWeight weight = ChinesePrcWeight(code_point);
  const bool after = weight.form == IdeographForm::kAfterWeight;
  return {weight.weight, after, after ? HanRank(code_point) : 0};
}

// Every measured ideograph weighs what Access wrote; every other one is in
// pinyin order among the others, and those of U+4E00-9FA5 never take a
// measured weight (a compatibility ideograph ties with its canonical form,
// measured or not).
TEST(HanOrderTest, KeepsAccesssMeasuredWeightsAndMergesTheRestByRank) {
  const auto measured = HexPairs(KTVCAT_CHINESE_PRC_WEIGHTS);
  ASSERT_GE(measured.size(), 250u);
  std::set<uint32_t> measured_points;
  std::set<uint32_t> measured_weights;
  for (const auto& [code_point, weight] : measured) {
    const IdeographWeight got = ChinesePrcWeight(code_point);
    EXPECT_EQ(got.form, IdeographForm::kWeight) << std::hex << code_point;
    EXPECT_EQ(got.weight, weight) << std::hex << code_point;
    measured_points.insert(code_point);
    measured_weights.insert(weight);
  }
  std::vector<std::pair<uint32_t, uint32_t>> by_rank;
  for (uint32_t c = 0; c < 0x30000; ++c) {
    if (HanRank(c) == 0) {
      EXPECT_EQ(ChinesePrcWeight(c).form, IdeographForm::kNone) << std::hex << c;
      continue;
    }
    if (!measured_points.contains(c)) by_rank.emplace_back(HanRank(c), c);
  }
  std::sort(by_rank.begin(), by_rank.end());
  size_t own_weights = 0;
  for (size_t i = 0; i < by_rank.size(); ++i) {
    const uint32_t c = by_rank[i].second;
    const IdeographWeight weight = ChinesePrcWeight(c);
    ASSERT_NE(weight.form, IdeographForm::kNone) << std::hex << c;
    const bool uro = c >= 0x4E00 && c <= 0x9FA5;
    if (weight.form == IdeographForm::kWeight && uro) {
      ++own_weights;
      EXPECT_FALSE(measured_weights.contains(weight.weight)) << std::hex << c;
    }
    if (i == 0) continue;
    const uint32_t before = by_rank[i - 1].second;
    if (by_rank[i - 1].first == by_rank[i].first && !uro) {
      EXPECT_EQ(Place(before), Place(c)) << std::hex << c;  // a tie stays a tie
    } else {
      EXPECT_LT(Place(before), Place(c)) << std::hex << before << " " << c;
    }
  }
  // Most of the 20 902 ideographs of U+4E00-9FA5 find a weight of their own.
  EXPECT_GT(own_weights, 15000u);
}

}  // namespace
}  // namespace ktvcat
