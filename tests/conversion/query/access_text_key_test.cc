#include "conversion/query/access_text_key.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "conversion/query/han_order.h"
#include "support/hex_bytes.h"

// Every expectation here is worked out by hand from the lines of the code
// tables in data/access-order (quoted in the comments as "U+XXXX line"), not
// from the encoder: legacy = index_codes(_ext)_genleg.txt, 2010 =
// index_codes(_ext)_gen.txt, 97 = index_codes_gen_97.txt.

namespace ktvcat {
namespace {

using test_support::HexBytes;

std::string Key(const AccessTextKey& keys, std::u16string_view text) {
  std::string key;
  keys.Append(text, &key);
  return HexBytes(key);
}

struct KeyCase {
  std::u16string text;
  const char* key;
};

// Whole keys: inline bytes, 0x01, extra bytes, kana flags, removed characters, 0x00.
TEST(AccessTextKeyTest, BuildsLegacyKeysAsAccessWritesThem) {
  const AccessTextKey legacy(GeneralTable::kLegacy);
  const KeyCase cases[] = {
      // O S64, N S62, e S51, i S59, l S5E.
      {u"ONeil", "64 62 51 59 5E 01 00"},
      // ' U80 and - U82 are removed and recorded after the text: 01 01 01, then
      // position word (7 + 4 * 1) | 0x8000, 06, the character's code.
      {u"O'Neil", "64 62 51 59 5E 01 01 01 01 80 0B 06 80 00"},
      {u"O-Neil", "64 62 51 59 5E 01 01 01 01 80 0B 06 82 00"},
      // é (U+00E9) I51,E: inline 51, extra 0E; a placeholder 02 for each character before it.
      {u"\u00E9", "51 01 0E 00"},
      {u"e\u00E9", "51 51 01 02 0E 00"},
      {u"\u00E9e", "51 51 01 0E 00"},  // trailing placeholders are dropped
      // Case is not in the key: A S4A = a S4A.
      {u"ABC", "4A 4C 4D 01 00"},
      {u"abc", "4A 4C 4D 01 00"},
      // Trailing spaces are not part of the key; inner ones are (space S7).
      {u"abc   ", "4A 4C 4D 01 00"},
      {u"a b", "4A 07 4C 01 00"},
      {u" ", "01 00"},
      {u"", "01 00"},
      // Kana: あ U+3042 Z7F02,, (flag "other", dropped at the end), ぁ U+3041
      // Z7F02,,1 (flag 2 in the first two bits of 0x80); the flag tail FF 02 80 FF 80.
      {u"\u3042", "7F 02 01 01 01 FF 02 80 FF 80 00"},
      {u"\u3041", "7F 02 01 01 01 A0 FF 02 80 FF 80 00"},
      // A surrogate pair: each unit weighed on its own, extra byte 3F each.
      // U+20000 = D840 DC00: B0 42 (D840 - 10238), B4 F8 (DC00 - 9992).
      {u"\U00020000", "B0 42 B4 F8 01 3F 3F 00"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(Key(legacy, c.text));
    EXPECT_EQ(Key(legacy, c.text), c.key);
  }
}

TEST(AccessTextKeyTest, BuildsAccess2010AndAccess97Keys) {
  const AccessTextKey general(GeneralTable::kAccess2010);
  // O SE7C, N SE70, e SE21, i SE32, l SE48 (odd digit counts lost a leading 0).
  EXPECT_EQ(Key(general, u"ONeil"), "0E 7C 0E 70 0E 21 0E 32 0E 48 01 00");
  EXPECT_EQ(Key(general, u"O'Neil"), "0E 7C 0E 70 0E 21 0E 32 0E 48 01 01 01 01 80 0B 06 80 00");
  // U+20000 under 2010: D840 starts the second run of high surrogates, FE 02, extra 3E.
  EXPECT_EQ(Key(general, u"\U00020000"), "FE 02 B4 F8 01 3E 3F 00");
  // Extension A has codes under 2010: U+3400 SFDFF8F02.
  EXPECT_EQ(Key(general, u"\u3400"), "FD FF 8F 02 01 00");

  const AccessTextKey access97(GeneralTable::kAccess97);
  // b S61 (Access's own entry in testV1997.mdb reads 61 00); ' S18 is not removed in 97.
  EXPECT_EQ(Key(access97, u"b"), "61 00");
  EXPECT_EQ(Key(access97, u"O'N"), "72 18 70 00");
  // à I60,03: accents follow as 4-bit codes between 0 codes; a G letter before
  // it (a G60) puts a placeholder 2.
  EXPECT_EQ(Key(access97, u"\u00E0"), "60 03 00");
  EXPECT_EQ(Key(access97, u"a\u00E0"), "60 60 02 30");
  // U+2019 maps to 146 (S18); U+4E00 maps to nothing and is ignored.
  EXPECT_EQ(Key(access97, u"O\u2019N\u4E00"), "72 18 70 00");
}

// Texts in ascending order; texts in one group are equal.
using Groups = std::vector<std::vector<std::u16string>>;

void ExpectOrder(const AccessTextKey& keys, const Groups& groups) {
  std::vector<std::pair<size_t, std::string>> all;
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const std::u16string& text : groups[g]) {
      std::string key;
      keys.Append(text, &key);
      all.emplace_back(g, key);
    }
  }
  for (size_t i = 0; i < all.size(); ++i) {
    for (size_t j = 0; j < all.size(); ++j) {
      const int expected = (all[i].first > all[j].first) - (all[i].first < all[j].first);
      const int actual = (all[i].second > all[j].second) - (all[i].second < all[j].second);
      EXPECT_EQ(actual, expected) << "group " << all[i].first << " [" << HexBytes(all[i].second)
                                  << "] vs group " << all[j].first << " ["
                                  << HexBytes(all[j].second) << "]";
    }
  }
}

// The orders that set Access apart from a CLDR collation, under the legacy
// table (every .mdb).
TEST(AccessTextKeyTest, OrdersLikeTheLegacyTable) {
  ExpectOrder(AccessTextKey(GeneralTable::kLegacy),
              {
                  {u"", u" ", u"   ", u"\uFFFF"},  // trailing spaces go; U+FFFF X
                  {u"!Bang"},                      // ! S9
                  {u"#1Hit"},                      // # SC
                  {u"&friends"},                   // & S12
                  {u"(Live)"},                     // ( S14
                  {u".dot"},                       // . S1C
                  {u"_under"},                     // _ S2B03
                  {u"10cc"},                       // 1 S38 (digits after punctuation)
                  {u"AB", u"ab", u"ab ", u"A\u3400B", u"A\u9FA6B"},  // U+3400, U+9FA6 X
                  {u"A\uFF07B"},                                     // ＇ U80
                  {u"A\uFF0DB"},                                     // － U82
                  {u"A\u2013B"},                                     // – U89
                  {u"A\u2014B"},                                     // — U8B
                  {u"abc", u"ABC", u"abc "},
                  {u"coop"},
                  {u"co-op"},
                  {u"cop"},
                  {u"e"},
                  {u"\u00E9"},  // é I51,E: an accent decides after the letters
                  {u"f"},
                  {u"ONeil", u"oneil"},
                  {u"O'Neil"},
                  {u"O-Neil"},
                  {u"zz"},                            // z S78
                  {u"\u03B1"},                        // α S790C
                  {u"\u0430"},                        // а S792F
                  {u"\u05D0"},                        // א S7994
                  {u"\u0627"},                        // ا I79AB,8
                  {u"\u0E01"},                        // ก I7C98,3
                  {u"\u3041"},                        // ぁ Z7F02,,1
                  {u"\u3042", u"\u30A2", u"\uFF71"},  // あ ア ｱ Z7F02,,
                  {u"\u3105"},                        // ㄅ S8002
                  {u"\uAC00"},                        // 가 S8103
                  {u"\u4E00"},                        // 一 S9F02
                  {u"\u4E2D"},                        // 中 S9F3D
                  {u"\uCC28"},  // 차 SA227: Hangul from here on mixes with Han
                  {u"\u5317"},  // 北 SA449
                  {u"\uD7A3"},  // 힣 SADC0
                  {u"\u7231"},  // 爱 SC3CD
                  {u"\u963F"},  // 阿 SE83B
                  {u"\u9FA5"},  // 龥 SF1B4
              });
}

TEST(AccessTextKeyTest, OrdersLikeThe2010Table) {
  ExpectOrder(AccessTextKey(GeneralTable::kAccess2010),
              {
                  {u"", u" ", u"\uFFFF"},
                  {u"!Bang"},     // ! S71C
                  {u"#1Hit"},     // # S71F
                  {u"&friends"},  // & S725
                  {u"(Live)"},    // ( S727
                  {u".dot"},      // . S733
                  {u"_under"},    // _ S744
                  {u"10cc"},      // 1 SD19
                  {u"AB", u"ab"},
                  {u"A\uFF07B"},  // ＇ U80
                  {u"A\uFF0DB"},  // － U82
                  {u"A\u2013B"},  // – U89
                  {u"A\u2014B"},  // — U90
                  {u"coop"},
                  {u"co-op"},
                  {u"cop"},
                  {u"ONeil"},
                  {u"O'Neil"},
                  {u"O-Neil"},
                  {u"\u03B1"},  // α SF02
                  {u"\u0430"},  // а S1002
                  {u"\u3105"},  // ㄅ SA402
                  {u"\uAC00"},  // 가 SC003
                  {u"\uD7A3"},  // 힣 SEC98: Hangul all before Han
                  {u"\u4E00"},  // 一 SFDFF3C6A
                  {u"\u963F"},  // 阿 SFDFF853B
                  {u"\u9FA5"},  // 龥 SFDFF8EB3
                  {u"\u3400"},  // 㐀 SFDFF8F02: Extension A after the URO
              });
}

TEST(AccessTextKeyTest, OrdersLikeTheAccess97Table) {
  ExpectOrder(AccessTextKey(GeneralTable::kAccess97), {
                                                          {u"", u" "},
                                                          {u"!Bang"},     // ! S12
                                                          {u"#1Hit"},     // # S14
                                                          {u"&friends"},  // & S17
                                                          {u"(Live)"},    // ( S19
                                                          {u".dot"},      // . S1F
                                                          {u"_under"},    // _ S2C
                                                          {u"10cc"},      // 1 S57
                                                          {u"abc", u"ABC"},
                                                          {u"co-op"},  // - S1E is a character here
                                                          {u"coop"},
                                                          {u"e"},       // G66
                                                          {u"\u00E9"},  // é I66,04
                                                          {u"O'Neil"},  // ' S18
                                                          {u"ONeil"},
                                                      });
}

// Bad input: every value gets a key, nothing throws.
TEST(AccessTextKeyTest, GivesEveryInputAKey) {
  const AccessTextKey legacy(GeneralTable::kLegacy);
  // Unpaired surrogates weigh like paired ones: D800 - 10238 = B0 02; DC00 - 9992 = B4 F8.
  EXPECT_EQ(Key(legacy, u"\xD800"), "B0 02 01 3F 00");
  EXPECT_EQ(Key(legacy, u"a\xDC00"), "4A B4 F8 01 02 3F 00");
  EXPECT_EQ(Key(AccessTextKey(GeneralTable::kAccess2010), u"\xD900"), "01 00");  // third run: X
  // U+FFFF and U+0000 are ignored (X); U+0001 U3 is removed and recorded.
  EXPECT_EQ(Key(legacy, u"a\uFFFF"), "4A 01 00");
  EXPECT_EQ(Key(legacy, std::u16string(u"a\0b", 3)), "4A 4C 01 00");
  EXPECT_EQ(Key(legacy, u"a\u0001b"), "4A 4C 01 01 01 01 80 0B 06 03 00");
  // Tab S803 is a character.
  EXPECT_EQ(Key(legacy, u"a\tb"), "4A 08 03 4C 01 00");
  // Only ignorable or removed characters: the empty text's key, plus what was removed.
  EXPECT_EQ(Key(legacy, u"\uFFFF\uFFFE\u3400"), "01 00");
  EXPECT_EQ(Key(legacy, u"--"), "01 01 01 01 80 07 06 82 80 07 06 82 00");
  // Only the first 255 units count, and trailing spaces go after the cut.
  const std::u16string long_a(255, u'a');
  EXPECT_EQ(Key(legacy, long_a + u"b"), Key(legacy, long_a + u"c"));
  EXPECT_EQ(Key(legacy, std::u16string(254, u'a') + u" b"), Key(legacy, std::u16string(254, u'a')));
  EXPECT_NE(Key(legacy, std::u16string(254, u'a') + u"b"), Key(legacy, std::u16string(254, u'a')));
  // Every single unit, under every table, gives a key that ends the way keys end.
  for (const auto& [table, ideographs] :
       {std::pair{GeneralTable::kLegacy, IdeographOrder::kChinesePrc},
        std::pair{GeneralTable::kLegacy, IdeographOrder::kChineseTaiwan},
        std::pair{GeneralTable::kAccess2010, IdeographOrder::kGeneral},
        std::pair{GeneralTable::kAccess97, IdeographOrder::kGeneral}}) {
    const AccessTextKey keys(table, ideographs);
    for (uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
      const char16_t text[] = {u'x', static_cast<char16_t>(unit), u'y'};
      std::string key;
      keys.Append(std::u16string_view(text, 3), &key);
      ASSERT_FALSE(key.empty()) << unit;
      if (table != GeneralTable::kAccess97) {
        ASSERT_EQ(key.back(), '\0') << unit;
      }
    }
  }
}

// Chinese PRC: every expected key is one that Access itself stored in a text
// index of a real file made with Chinese Access (file named by its sha256
// prefix, table.index); the ideographs weigh what data/han-order/
// access-2052-weights.tsv measured, everything else its legacy code.
TEST(AccessTextKeyTest, BuildsAccesssOwnChinesePrcKeys) {
  const AccessTextKey chinese(GeneralTable::kLegacy, IdeographOrder::kChinesePrc);
  const KeyCase cases[] = {
      // 1e7781f40e4a Addrbook.name: 李 A3A5, 四 B9D0; 张 CFA4, 三 B5F7.
      {u"\u674E\u56DB", "A3 A5 B9 D0 01 00"},
      {u"\u5F20\u4E09", "CF A4 B5 F7 01 00"},
      // 2ce770e45620 order_buy.order_buy_id3: 1 S38, / S1E, 4 S3E, 大 8ABE, 提 BC78, 琴 B2BB.
      {u"1/4\u5927\u63D0\u7434", "38 1E 3E 8A BE BC 78 B2 BB 01 00"},
      {u"\u9632\u6ED1\u57AB", "8F B1 97 3D 8C 80 01 00"},  // 防滑垫
      // 37b44243aae5 t_base_unit.BaseUnitCode: ( S14, 无 C0AB, ) S16.
      {u"(\u65E0)", "14 C0 AB 16 01 00"},
      // 37b44243aae5 t_displacement_sensor.name: 啥 B681, 地 8C27 (read di), 方 8FA3.
      {u"\u5565\u5730\u65B9"
       u"111",
       "B6 81 8C 27 8F A3 38 38 38 01 00"},
      // 37b44243aae5 t_param.name: 长 86AB (read chang, before 二 8F20), 度 8DC8.
      {u"\u957F\u5EA6"
       u"2",
       "86 AB 8D C8 3A 01 00"},
      {u"\u4E00\u6B21\u4F4D\u79FB", "C8 B5 89 B1 BF D6 C9 08 01 00"},  // 一次位移
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Key(chinese, c.text), c.key);
  }
  // An ideograph counts as one character without extra bytes: the hyphen of
  // 拉力机GB-2001 is recorded at position 5 as under the legacy General.
  std::string legacy_tail = Key(AccessTextKey(GeneralTable::kLegacy), u"\u62C9\u529B\u673AGB-2001");
  std::string chinese_tail = Key(chinese, u"\u62C9\u529B\u673AGB-2001");
  legacy_tail = legacy_tail.substr(legacy_tail.find(" 01 "));
  chinese_tail = chinese_tail.substr(chinese_tail.find(" 01 "));
  EXPECT_EQ(chinese_tail, " 01 01 01 01 80 1B 06 82 00");
  EXPECT_EQ(chinese_tail, legacy_tail);
}

// Ideographs that no file showed are merged in by their pinyin rank (ICU 72):
// between their measured neighbours, on the next weight that none of them
// holds. 阿 8103 (rank 1), 啊 8104 (4), 皑 8114 (20), 爱 812D (42), 安 814C (73)
// are measured; 哎 (rank 5) takes 8105, 矮 (32) the next free weight after 皑.
// Where a gap has no free weight left, an ideograph follows the last weight
// given: its two bytes, FF FF, then its rank as three base-254 digits.
TEST(AccessTextKeyTest, PlacesUnmeasuredIdeographsBetweenTheirMeasuredNeighbours) {
  const AccessTextKey chinese(GeneralTable::kLegacy, IdeographOrder::kChinesePrc);
  EXPECT_EQ(Key(chinese, u"\u54CE"), "81 05 01 00");
  EXPECT_EQ(Key(chinese, u"\u77EE"), "81 20 01 00");
  ExpectOrder(chinese, {{u"\u963F"},    // 阿 8103
                        {u"\u554A"},    // 啊 8104
                        {u"\u54CE"},    // 哎
                        {u"\u7691"},    // 皑 8114
                        {u"\u77EE"},    // 矮
                        {u"\u7231"},    // 爱 812D
                        {u"\u5B89"}});  // 安 814C
  // A compatibility ideograph ties with its canonical form (豈 U+F900 = U+8C48).
  EXPECT_EQ(Key(chinese, u"\uF900"), Key(chinese, u"\u8C48"));
}

// Chinese Taiwan: the keys Access stored in the 1028 file 9468275c2f1d
// (lx_Assets.IE_ID, lx_camera_20241101.ID) are the legacy General's; no 1028
// index in the corpus holds an ideograph, so their bytes here are by the
// stated rule: Big5 ideographs weigh 0x8103 on in Big5 code order (low byte
// 03-FF), the others FF FF and their code point as three base-254 digits.
TEST(AccessTextKeyTest, BuildsChineseTaiwanKeysFromLegacyCodesAndBig5) {
  const AccessTextKey taiwan(GeneralTable::kLegacy, IdeographOrder::kChineseTaiwan);
  const KeyCase cases[] = {
      {u"TLS-090", "6D 5E 6B 36 48 36 01 01 01 01 80 13 06 82 00"},
      {u"10.116.12.165", "38 36 1C 38 38 42 1C 38 3A 1C 38 42 40 01 00"},
      {u"D10", "4F 38 36 01 00"},
      {u"", "01 00"},
      // 兙 U+5159 is the first ideograph of Big5 (A259), 一 (A440) the 13th.
      {u"\u5159", "81 03 01 00"},
      {u"\u4E00", "81 0F 01 00"},
      // 爱 U+7231 is not in Big5: FF FF, 0x7231 = 0 * 254^2 + 115 * 254 + 23 -> 02 75 19.
      {u"\u7231", "FF FF 02 75 19 01 00"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(Key(taiwan, c.text), c.key);
  }
  // 話 B8DC < 詢 B8DF and 運 B942 < 遊 B943, against their code points.
  ExpectOrder(taiwan, {{u"\u8A71"}, {u"\u8A62"}, {u"\u904B"}, {u"\u904A"}, {u"\u7231"}});
}

}  // namespace
}  // namespace ktvcat
