#include "conversion/query/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ktvcat {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

constexpr SortOrder kLegacy{.lcid = 1033, .version = 0};
constexpr SortOrder kGeneral2010{.lcid = 1033, .version = 1};
constexpr SortOrder kAccess97{.lcid = 1033, .jet3 = true};
constexpr SortOrder kChinese{.lcid = 2052};
constexpr SortOrder kTaiwan{.lcid = 1028};

std::string Name(const SortOrder& order) {
  return std::to_string(order.lcid) + " v" + std::to_string(order.version) +
         (order.jet3 ? " Jet 3" : "");
}

struct OrderCase {
  SortOrder order;
  const char* a;
  const char* b;
  int expected;  // -1: a first, 0: equal, 1: b first
};

// Expected orders from the code tables (data/access-order) for General and
// Chinese PRC; access_text_key_test.cc checks the keys byte by byte.
const OrderCase kOrderCases[] = {
    // Case-insensitive, accent-sensitive, the accent deciding after the letters.
    {kLegacy, "abc", "ABC", 0},
    {kLegacy, "Zebra", "apple", 1},
    {kLegacy, "e", "\xC3\xA9", -1},                          // e before é
    {kLegacy, "\xC3\xA9", "f", -1},                          // é before f
    {kLegacy, "\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", 0},  // ÉTÉ = été
    {kLegacy, "resume", "r\xC3\xA9sum\xC3\xA9", -1},
    // Hyphen and apostrophe are removed from the text and recorded after it:
    // the plain form first, then the others by the removed character.
    {kLegacy, "coop", "co-op", -1},
    {kLegacy, "co-op", "cop", -1},
    {kLegacy, "oneil", "o'neil", -1},
    {kLegacy, "o'neil", "o-neil", -1},
    {kLegacy, "dont", "don't", -1},
    {kLegacy, "AB",
     "A\xE2\x80\x93"
     "B",
     -1},  // an en dash is removed too
    {kLegacy, "a b", "ab", -1},
    // Trailing spaces are not part of the key.
    {kLegacy, "abc ", "abc", 0},
    {kLegacy, " ", "", 0},
    // Digits before letters, shorter prefix first.
    {kLegacy, "9", "a", -1},
    {kLegacy, "ab", "abc", -1},
    {kLegacy, "", "a", -1},
    // Punctuation in Access's order, not CLDR's: ! # & ( . _ then digits.
    {kLegacy, "_under", "!Bang", 1},
    {kLegacy, "(Live)", "&friends", 1},
    {kLegacy, "_under", "10cc", -1},
    // Version 0 mixes Hangul with the ideographs (가 S8103 < 一 S9F02 < 차 SA227)
    // and ignores Extension A (U+3400 X).
    {kLegacy, "\xEA\xB0\x80", "\xE4\xB8\x80", -1},
    {kLegacy, "\xE4\xB8\x80", "\xEC\xB0\xA8", -1},
    {kLegacy,
     "A\xE3\x90\x80"
     "B",
     "AB", 0},
    {kLegacy, "\xE4\xB8\xAD", "\xE9\x98\xBF", -1},  // 中 S9F3D before 阿 SE83B
    {kLegacy, "zz", "\xE4\xB8\x80", -1},            // Latin before ideographs
    // Version 1 (Access 2010): Hangul (힣 SEC98) before every ideograph (一 SFDFF3C6A),
    // Extension A ranked (U+3400 SFDFF8F02), U+20000 (FE02 B4F8) after them.
    {kGeneral2010, "\xED\x9E\xA3", "\xE4\xB8\x80", -1},
    {kGeneral2010,
     "A\xE3\x90\x80"
     "B",
     "AB", 1},
    {kGeneral2010, "\xF0\xA0\x80\x80", "\xE3\x90\x80", 1},
    {kGeneral2010, "coop", "co-op", -1},
    // Access 97: the hyphen is a character (S1E), before the letters.
    {kAccess97, "co-op", "coop", -1},
    {kAccess97, "abc", "ABC", 0},
    // Chinese PRC (2052): Access's pinyin weights for the ideographs, legacy codes
    // for the rest.
    {kChinese, "\xE4\xB8\xAD", "\xE9\x98\xBF", 1},  // 中 D1D8 (zhong) after 阿 8103 (a)
    {kChinese, "\xE5\x8C\x97\xE4\xBA\xAC", "\xE4\xB8\x8A\xE6\xB5\xB7", -1},  // 北京 < 上海
    {kChinese, "ABC", "abc", 0},
    {kChinese, "coop", "co-op", -1},
    {kChinese, "\xED\x9E\xA3", "\xE4\xB8\x80", -1},  // 힣 legacy SADC0 before 一 C8B5
    {kChinese, "\xE3\x90\x80", "\xE4\xB8\x80", 1},   // 㐀 rank 20908 after 一 rank 17852
    // Access reads 长 chang (ICU 72: zhang): 长安 < 创神夜 < 二 as stored.
    {kChinese, "\xE9\x95\xBF\xE5\xAE\x89", "\xE5\x88\x9B\xE7\xA5\x9E\xE5\xA4\x9C", -1},
    {kChinese,
     "\xE9\x95\xBF\xE5\xBA\xA6"
     "2",
     "\xE4\xBA\x8C\xE6\xAC\xA1", -1},
    // Chinese Taiwan (1028): legacy codes, the ideographs by Big5 code: 話 B8DC < 詢 B8DF,
    // 運 B942 < 遊 B943 (code point order says otherwise), '_' S2B03 after '!' S09.
    {kTaiwan, "\xE8\xA9\xB1", "\xE8\xA9\xA2", -1},
    {kTaiwan, "\xE9\x81\x8B", "\xE9\x81\x8A", -1},
    {kTaiwan, "_under", "!Bang", 1},
    {kTaiwan, "coop", "co-op", -1},
    // Other LCIDs through ICU's table: Swedish puts ä after z, German does not.
    {{.lcid = 1053}, "\xC3\xA4", "z", 1},
    {{.lcid = 1031}, "\xC3\xA4", "z", -1},
    {{.lcid = 1031}, "co-op", "coop", 0},
    // An LCID ICU does not know sorts as General (legacy: U+3400 ignored).
    {{.lcid = 0x7FFF},
     "A\xE3\x90\x80"
     "B",
     "AB",
     0},
};

TEST(CollationTest, OrdersTextLikeAccess) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(Name(c.order) + ": \"" + c.a + "\" vs \"" + c.b + "\"");
    const Collation collation(c.order);
    EXPECT_EQ(Sign(collation.Compare(c.a, c.b)), c.expected);
    EXPECT_EQ(Sign(collation.Compare(c.b, c.a)), -c.expected);
  }
}

// Access's order of the scripts: one pair per boundary of
//   space < punctuation, symbols < digits < Latin < Greek < Cyrillic < Hebrew
//   < Arabic < Thai < kana < Bopomofo < Hangul,
// the kana forms equal, and strings that differ only in a later character's script.
struct ScriptCase {
  const char* a;
  const char* b;
  int expected;
};

const ScriptCase kScriptCases[] = {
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
    {"ん", "가", -1},            // kana < Hangul
    {"星さくら", "星乡丽", -1},  // the same ideograph, then kana < ideograph
    {"星사랑", "星さくら", 1},   // Hangul after kana
    {"ABBA", "爱你", -1},        // a Latin title before a Chinese one
    {"Yesterday", "爱你", -1},
    {"Ω", "一", -1},
};

// Where the sort orders agree; the Access 2010 General and Chinese PRC also
// put every ideograph after Hangul.
TEST(CollationTest, OrdersScriptsLikeAccess) {
  for (const SortOrder& order : {kLegacy, kGeneral2010, kChinese}) {
    const Collation collation(order);
    for (const ScriptCase& c : kScriptCases) {
      SCOPED_TRACE(Name(order) + ": \"" + c.a + "\" vs \"" + c.b + "\"");
      EXPECT_EQ(Sign(collation.Compare(c.a, c.b)), c.expected);
      EXPECT_EQ(Sign(collation.Compare(c.b, c.a)), -c.expected);
    }
  }
  {
    const Collation collation(kGeneral2010);
    for (const char* ideograph : {"阿", "爱", "中", "一", "𠀀"}) {
      SCOPED_TRACE(ideograph);
      EXPECT_LT(collation.Compare("힣", ideograph), 0);
      EXPECT_LT(collation.Compare("愛Love", "愛사랑"), 0);
    }
  }
  // Under the Chinese orders Hangul keeps its legacy codes, which fall among
  // the ideographs' weights: 阿 8103 < 爱 812D < 힣 SADC0 < 一 C8B5 < 中 D1D8.
  const Collation chinese(kChinese);
  EXPECT_LT(chinese.Compare("阿", "힣"), 0);
  EXPECT_LT(chinese.Compare("爱", "힣"), 0);
  EXPECT_LT(chinese.Compare("힣", "一"), 0);
  EXPECT_LT(chinese.Compare("힣", "中"), 0);
  EXPECT_LT(chinese.Compare("愛Love", "愛사랑"), 0);
}

// What tells General and Chinese PRC apart: the order among the ideographs.
TEST(CollationTest, OrdersIdeographsByTheBuiltInRanksUnderChinesePrc) {
  const Collation general(kLegacy);
  const Collation chinese(kChinese);
  // 爱 U+7231 (ai) < 北 U+5317 (bei) < 中 U+4E2D (zhong) by pinyin; under
  // General the codes (SC3CD, SA449, S9F3D) give the reverse.
  EXPECT_LT(chinese.Compare("爱", "北"), 0);
  EXPECT_LT(chinese.Compare("北", "中"), 0);
  EXPECT_GT(general.Compare("爱", "北"), 0);
  EXPECT_GT(general.Compare("北", "中"), 0);
  // The built-in ranks decide, not the machine's ICU: 中 < 重 (zhong, zhong4),
  // 吖 (ya) < 中; a title is ordered by its first ideograph's rank.
  const char* by_rank[] = {"阿", "吖", "中", "重庆森林", "重庆森林 2", "𠀀"};
  for (size_t i = 0; i + 1 < std::size(by_rank); ++i) {
    SCOPED_TRACE(std::string(by_rank[i]) + " < " + by_rank[i + 1]);
    EXPECT_LT(chinese.Compare(by_rank[i], by_rank[i + 1]), 0);
  }
}

// A list sorted in one go: the whole script order at once, under the
// sort orders whose Hangul precede the ideographs.
TEST(CollationTest, SortsMixedScriptsInAccessOrderUnderEveryLanguage) {
  const std::vector<std::string> expected = {" ",    "1",   "Zulu",   "Ωmega", "Яблоко", "שלום",
                                             "سلام", "ไทย", "さくら", "ㄅㄆ",  "사랑",   "中"};
  for (const SortOrder order :
       {kGeneral2010, kChinese, SortOrder{.lcid = 1041}, SortOrder{.lcid = 1042},
        SortOrder{.lcid = 1049}, SortOrder{.lcid = 1053}}) {
    SCOPED_TRACE(Name(order));
    const Collation collation(order);
    std::vector<std::string> sorted(expected.rbegin(), expected.rend());
    std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
      return collation.Compare(a, b) < 0;
    });
    EXPECT_EQ(sorted, expected);
  }
  // Chinese Taiwan keeps the legacy codes and weighs the ideographs of Big5 from
  // 0x8103: 中 (Big5 A4A4, weight 8150) comes before 사 (S9622).
  std::vector<std::string> taiwan = expected;
  std::rotate(taiwan.end() - 2, taiwan.end() - 1, taiwan.end());
  const Collation collation(kTaiwan);
  std::vector<std::string> sorted(expected.rbegin(), expected.rend());
  std::sort(sorted.begin(), sorted.end(), [&](const std::string& a, const std::string& b) {
    return collation.Compare(a, b) < 0;
  });
  EXPECT_EQ(sorted, taiwan);
}

TEST(CollationTest, PicksTheKeysFromTheSortOrder) {
  EXPECT_TRUE(Collation(1033).exact());
  EXPECT_EQ(Collation(1033).locale(), "");
  EXPECT_TRUE(Collation(2052).exact());
  EXPECT_TRUE(Collation(0x7FFF).exact());
  EXPECT_FALSE(Collation(1053).exact());
  EXPECT_EQ(Collation(1053).locale(), "sv_SE");
  EXPECT_TRUE(Collation(1028).exact());   // Chinese Taiwan: legacy codes, Big5 order
  EXPECT_FALSE(Collation(3076).exact());  // Chinese Hong Kong: ICU
  // The version and the format pick the General table: 힣 vs 一 tells legacy
  // from 2010, co-op vs coop tells Access 97 from both.
  EXPECT_GT(Collation(kLegacy).Compare("힣", "一"), 0);
  EXPECT_LT(Collation(kGeneral2010).Compare("힣", "一"), 0);
  EXPECT_LT(Collation(SortOrder{.lcid = 1033, .version = 2}).Compare("힣", "一"), 0);
  EXPECT_LT(Collation(kAccess97).Compare("co-op", "coop"), 0);
  EXPECT_GT(Collation(kLegacy).Compare("co-op", "coop"), 0);
  const Collation copy(Collation(kGeneral2010).sort_order());
  EXPECT_EQ(copy.sort_order().version, 1);
}

TEST(CollationTest, KeysEndWithOneZeroAndConcatenateFieldByField) {
  const Collation collation(1033);
  std::string key;
  collation.AppendSortKey("ab", &key);
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(key.back(), '\0');
  EXPECT_EQ(key.find('\0'), key.size() - 1);

  // ("ab", "z") must sort before ("abc", "a"), and ("coop", "z") before
  // ("co-op", "a"): the first field decides.
  for (const auto& [a, b] : {std::pair{"ab", "abc"}, std::pair{"coop", "co-op"}}) {
    std::string first;
    collation.AppendSortKey(a, &first);
    collation.AppendSortKey("z", &first);
    std::string second;
    collation.AppendSortKey(b, &second);
    collation.AppendSortKey("a", &second);
    EXPECT_LT(first, second) << a << " " << b;
  }
}

TEST(CollationTest, SortsAListOfMixedTitles) {
  const Collation collation(1033);
  std::vector<std::string> titles = {
      "\xE6\x84\x9B", "beta", "Alpha", "\xC3\xA1lpha", "alpha-2", "ALPHA", "b", "10", "9"};
  std::stable_sort(titles.begin(), titles.end(), [&](const std::string& a, const std::string& b) {
    return collation.Compare(a, b) < 0;
  });
  // Equal keys keep their order ("Alpha", "ALPHA"); a longer text
  // ("alpha-2") outweighs an accent ("álpha").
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
