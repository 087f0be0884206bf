#include "conversion/query/han_order.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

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

// The two hexadecimal fields at the start of each line of a data file.
std::vector<std::pair<uint32_t, uint32_t>> HexPairs(const char* path) {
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

// The Big5 order is glibc iconv's BIG5 mapping: every listed code decodes to
// its code point, every ideograph that iconv decodes is listed at its first
// code, and the weights rise in that order.
TEST(HanOrderTest, OrdersTheIdeographsOfBig5ByTheirCode) {
  const auto listed = HexPairs(KTVCAT_BIG5_ORDER);
  iconv_t big5 = iconv_open("UTF-32BE", "BIG5");
  ASSERT_NE(big5, reinterpret_cast<iconv_t>(-1));
  const auto decode = [&](uint32_t code) -> uint32_t {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    unsigned char out[8] = {};
    char* in_at = in;
    char* out_at = reinterpret_cast<char*>(out);
    size_t in_left = 2;
    size_t out_left = sizeof out;
    iconv(big5, nullptr, nullptr, nullptr, nullptr);
    if (iconv(big5, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        out_left != 4) {
      return 0;
    }
    return static_cast<uint32_t>(out[0]) << 24 | out[1] << 16 | out[2] << 8 | out[3];
  };
  std::map<uint32_t, uint32_t> first_code;  // code point -> first Big5 code
  for (uint32_t code = 0x8140; code <= 0xFEFE; ++code) {
    if ((code & 0xFF) < 0x40 || (code & 0xFF) == 0xFF) continue;
    const uint32_t code_point = decode(code);
    if (code_point != 0 && HanRank(code_point) != 0) first_code.emplace(code_point, code);
  }
  iconv_close(big5);
  ASSERT_EQ(listed.size(), first_code.size());
  EXPECT_GE(listed.size(), 13060u);
  uint32_t previous = 0;
  for (const auto& [code, code_point] : listed) {
    EXPECT_EQ(first_code.at(code_point), code) << std::hex << code_point;
    const IdeographWeight weight = ChineseTaiwanWeight(code_point);
    EXPECT_EQ(weight.form, IdeographForm::kWeight);
    EXPECT_GT(weight.weight, previous) << std::hex << code_point;
    previous = weight.weight;
  }
  // The ideographs Big5 lacks come after all of them: 爱 U+7231 (simplified), 㐀.
  EXPECT_EQ(ChineseTaiwanWeight(0x7231).form, IdeographForm::kAfterAll);
  EXPECT_EQ(ChineseTaiwanWeight(0x3400).form, IdeographForm::kAfterAll);
  EXPECT_EQ(ChineseTaiwanWeight(U'a').form, IdeographForm::kNone);
}

}  // namespace
}  // namespace ktvcat
