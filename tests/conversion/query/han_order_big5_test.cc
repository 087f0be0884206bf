// The Chinese Taiwan order of the ideographs against glibc's Big5 mapping.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <map>

#include "conversion/query/han_order.h"
#include "conversion/query/hex_pairs.h"

namespace ktvcat {
namespace {

using test_support::HexPairs;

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
