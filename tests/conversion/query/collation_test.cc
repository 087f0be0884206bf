#include "conversion/query/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ktvcat {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

struct OrderCase {
  uint32_t lcid;
  const char* a;
  const char* b;
  int expected;  // -1: a first, 0: equal, 1: b first
};

const OrderCase kOrderCases[] = {
    // Case-insensitive, accent-sensitive.
    {1033, "abc", "ABC", 0},
    {1033, "Zebra", "apple", 1},
    {1033, "e", "\xC3\xA9", -1},  // e before é
    {1033, "\xC3\xA9", "f", -1},  // é before f (an accent is a secondary difference)
    {1033, "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", 0},  // ÉTÉ = été
    {1033, "resume", "r\xC3\xA9sum\xC3\xA9", -1},
    // Hyphen and apostrophe are ignored, other punctuation and blanks are not.
    {1033, "co-op", "coop", 0},
    {1033, "co-op", "cop", -1},
    {1033, "o'neil", "oneil", 0},
    {1033, "don't", "dont", 0},
    {1033, "a b", "ab", -1},
    // Digits before letters, shorter prefix first.
    {1033, "9", "a", -1},
    {1033, "ab", "abc", -1},
    {1033, "", "a", -1},
    // Under General (1033), CJK ideographs in code-point order after Latin:
    // U+3400 (extension A) before U+4E01, though ICU's root order puts it after.
    {1033, "\xE3\x90\x80", "\xE4\xB8\x81", -1},
    {1033, "\xE4\xB8\xAD", "\xE9\x98\xBF", -1},     // 中 U+4E2D before 阿 U+963F
    {1033, "\xE9\xBF\x90", "\xE9\xBE\x9C", 1},      // U+9FD0 after 龜 U+9F9C
    {1033, "\xF0\xA0\x80\x80", "\xE9\xBF\xBF", 1},  // U+20000 (extension B) after U+9FFF
    {1033, "zz", "\xE4\xB8\x80", -1},               // Latin before ideographs
    {1033,
     "\xE4\xB8\xAD"
     "a",
     "\xE4\xB8\xAD"
     "B",
     -1},                                       // after an equal ideograph, text decides
    {1033, "\xEE\x80\x80", "\xE4\xB8\x80", 1},  // private use U+E000 after the ideographs
    // Chinese PRC (2052): pinyin. 阿 (a) before 中 (zhong), 北京 (bei) before 上海 (shang).
    {2052, "\xE4\xB8\xAD", "\xE9\x98\xBF", 1},
    {2052, "\xE5\x8C\x97\xE4\xBA\xAC", "\xE4\xB8\x8A\xE6\xB5\xB7", -1},
    {2052, "ABC", "abc", 0},
    {2052, "co-op", "coop", 0},
    // Other LCIDs through ICU's table: Swedish puts ä after z, German does not.
    {1053, "\xC3\xA4", "z", 1},
    {1031, "\xC3\xA4", "z", -1},
    // An LCID ICU does not know sorts as General.
    {0x7FFF, "\xE3\x90\x80", "\xE4\xB8\x81", -1},
};

TEST(CollationTest, OrdersTextLikeAccess) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(std::to_string(c.lcid) + ": \"" + c.a + "\" vs \"" + c.b + "\"");
    const Collation collation(c.lcid);
    EXPECT_EQ(Sign(collation.Compare(c.a, c.b)), c.expected);
    EXPECT_EQ(Sign(collation.Compare(c.b, c.a)), -c.expected);
  }
}

// Access's order of the scripts: one pair per boundary of
//   space < punctuation, symbols < digits < Latin < Greek < Cyrillic < Hebrew
//   < Arabic < Thai < kana < Bopomofo < Hangul < ideographs,
// the kana forms equal, and strings that differ only in a later character's script.
struct ScriptCase {
  const char* a;
  const char* b;
  int expected;
};

const ScriptCase kScriptCasesBothOrders[] = {
    {" ", "!", -1},
    {"a b", "a!b", -1},
    {"!", "0", -1},
    {"$", "0", -1},
    {"+", "0", -1},
    {"9", "a", -1},
    {"zz", "α", -1},  // Latin < Greek
    {"ω", "а", -1},   // Greek < Cyrillic
    {"я", "א", -1},   // Cyrillic < Hebrew
    {"ת", "ا", -1},   // Hebrew < Arabic
    {"ي", "ก", -1},   // Arabic < Thai
    {"ฮ", "あ", -1},  // Thai < kana
    {"あ", "ア", 0},  // hiragana = katakana
    {"ア", "ｱ", 0},   // = half-width katakana
    {"さくら", "サクラ", 0},
    {"ン", "ㄅ", -1},            // kana < Bopomofo
    {"ㄩ", "가", -1},            // Bopomofo < Hangul
    {"힣", "一", -1},            // Hangul < ideographs
    {"ん", "가", -1},            // kana < Hangul
    {"星さくら", "星乡丽", -1},  // the same ideograph, then kana < ideograph
    {"星사랑", "星さくら", 1},   // Hangul after kana
    {"愛Love", "愛사랑", -1},    // Latin < Hangul
    {"ABBA", "爱你", -1},        // a Latin title before a Chinese one
    {"Yesterday", "爱你", -1},
    {"Ω", "一", -1},
};

TEST(CollationTest, OrdersScriptsLikeAccessUnderGeneralAndChinesePrc) {
  for (const uint32_t lcid : {1033u, 2052u}) {
    const Collation collation(lcid);
    for (const ScriptCase& c : kScriptCasesBothOrders) {
      SCOPED_TRACE(std::to_string(lcid) + ": \"" + c.a + "\" vs \"" + c.b + "\"");
      EXPECT_EQ(Sign(collation.Compare(c.a, c.b)), c.expected);
      EXPECT_EQ(Sign(collation.Compare(c.b, c.a)), -c.expected);
    }
  }
}

// What tells the two sort orders apart: the order among the ideographs.
TEST(CollationTest, OrdersIdeographsByPinyinUnderChinesePrcAndByCodePointUnderGeneral) {
  const Collation general(1033);
  const Collation chinese(2052);
  // 爱 U+7231 (ai) < 北 U+5317 (bei) < 中 U+4E2D (zhong) by pinyin; the reverse by code point.
  EXPECT_LT(chinese.Compare("爱", "北"), 0);
  EXPECT_LT(chinese.Compare("北", "中"), 0);
  EXPECT_GT(general.Compare("爱", "北"), 0);
  EXPECT_GT(general.Compare("北", "中"), 0);
  // Under both, every ideograph comes after Hangul, whatever its pinyin or code point.
  for (const char* ideograph : {"阿", "爱", "中", "一", "𠀀"}) {
    SCOPED_TRACE(ideograph);
    EXPECT_LT(general.Compare("힣", ideograph), 0);
    EXPECT_LT(chinese.Compare("힣", ideograph), 0);
  }
}

// A list sorted in one go: the whole script order at once, under every
// sort order that the language tailorings would otherwise reorder.
TEST(CollationTest, SortsMixedScriptsInAccessOrderUnderEveryLanguage) {
  const std::vector<std::string> expected = {" ",    "1",   "Zulu",   "Ωmega", "Яблоко", "שלום",
                                             "سلام", "ไทย", "さくら", "ㄅㄆ",  "사랑",   "中"};
  for (const uint32_t lcid : {1033u, 2052u, 1028u, 1041u, 1042u, 1049u, 1053u}) {
    SCOPED_TRACE(lcid);
    const Collation collation(lcid);
    std::vector<std::string> sorted(expected.rbegin(), expected.rend());
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
      return collation.Compare(a, b) < 0;
    });
    EXPECT_EQ(sorted, expected);
  }
}

TEST(CollationTest, PicksTheRulesFromTheLcid) {
  EXPECT_EQ(Collation(1033).locale(), "");
  EXPECT_TRUE(Collation(1033).ideographs_by_code_point());
  EXPECT_EQ(Collation(2052).locale(), "zh");
  EXPECT_FALSE(Collation(2052).ideographs_by_code_point());
  EXPECT_EQ(Collation(1053).locale(), "sv_SE");
  EXPECT_TRUE(Collation(1053).ideographs_by_code_point());
  EXPECT_FALSE(Collation(1041).ideographs_by_code_point());  // Japanese
  EXPECT_FALSE(Collation(1028).ideographs_by_code_point());  // Chinese Taiwan
}

TEST(CollationTest, KeysEndWithOneZeroAndConcatenateFieldByField) {
  const Collation collation(1033);
  std::string key;
  collation.AppendSortKey("ab", &key);
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(key.back(), '\0');
  EXPECT_EQ(key.find('\0'), key.size() - 1);

  // ("ab", "z") must sort before ("abc", "a"): the first field decides.
  std::string first;
  collation.AppendSortKey("ab", &first);
  collation.AppendSortKey("z", &first);
  std::string second;
  collation.AppendSortKey("abc", &second);
  collation.AppendSortKey("a", &second);
  EXPECT_LT(first, second);
}

TEST(CollationTest, SortsAListOfMixedTitles) {
  const Collation collation(1033);
  std::vector<std::string> titles = {
      "\xE6\x84\x9B", "beta", "Alpha", "\xC3\xA1lpha", "alpha-2", "ALPHA", "b", "10", "9"};
  std::stable_sort(titles.begin(), titles.end(), [&](const std::string& a, const std::string& b) {
    return collation.Compare(a, b) < 0;
  });
  // Equal keys keep their order ("Alpha", "ALPHA"); a primary difference
  // ("alpha-2" is longer) outweighs an accent ("álpha").
  const std::vector<std::string> expected = {"10",      "9", "Alpha", "ALPHA",       "\xC3\xA1lpha",
                                             "alpha-2", "b", "beta",  "\xE6\x84\x9B"};
  EXPECT_EQ(titles, expected);
}

TEST(CollationTest, LimitsTheKeyToTheFirstUnitsWhenAsked) {
  const Collation collation(1033);
  const std::string long_a = std::string(255, 'x') + "a";
  const std::string long_b = std::string(255, 'x') + "b";
  std::string key_a;
  std::string key_b;
  collation.AppendSortKey(long_a, &key_a, Collation::kMemoSortUnits);
  collation.AppendSortKey(long_b, &key_b, Collation::kMemoSortUnits);
  EXPECT_EQ(key_a, key_b);
  EXPECT_LT(collation.Compare(long_a, long_b), 0);  // without a limit they differ
}

TEST(CollationTest, TreatsInvalidUtf8AsReplacementCharacters) {
  const Collation collation(1033);
  EXPECT_EQ(collation.Compare("a\xFF", "a\xEF\xBF\xBD"), 0);
  // A cut sequence: each byte is one replacement character.
  EXPECT_EQ(collation.Compare("a\xE4\xB8", "a\xEF\xBF\xBD\xEF\xBF\xBD"), 0);
  EXPECT_EQ(collation.Compare("\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"), 0);  // overlong
}

}  // namespace
}  // namespace ktvcat
