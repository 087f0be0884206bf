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

}  // namespace
}  // namespace ktvcat
