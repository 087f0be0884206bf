/*
 * Turns column values into byte-string keys with AppendOrderKey and checks that plain string
 * comparison of the keys gives the database's sort order. The helpers build a Value for a column
 * type; the tests append its key under a Collation and compare the resulting strings. The sort
 * direction is part of the key itself, so a descending field needs no different comparison.
 * AppendOrderKey adds to the end of the string it is given: several fields in a row make one
 * composite key, and a string used again for an unrelated key must be cleared first. IsSortable
 * separately tells which column types can be ordered.
 */
#include "conversion/query/order_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace ktvcat {
namespace {

// A new Value starts out NULL, so setting the type is enough here. The builders below start from
// this one and must clear is_null themselves, or their payload would count for nothing.
Value Null(ColumnType type) {
  Value value;
  value.type = type;
  return value;
}

// For the types that carry their payload in the integer field: the whole numbers, Yes/No and
// Currency.
Value Integer(ColumnType type, int64_t integer) {
  Value value = Null(type);
  value.is_null = false;
  value.integer = integer;
  return value;
}

// For doubles and also for dates, which are stored as a day count with the time of day as the
// fraction.
Value Real(ColumnType type, double real) {
  Value value = Null(type);
  value.is_null = false;
  value.real = real;
  return value;
}

// The number is the mantissa divided by ten to the power of the scale, with the sign kept apart:
// (true, 2, 150) is -1.50 and (false, 4, 5) is 0.0005.
Value Decimal(bool negative, uint8_t scale, unsigned __int128 mantissa) {
  Value value = Null(ColumnType::kNumeric);
  value.is_null = false;
  value.decimal = {negative, scale, mantissa};
  return value;
}

// The bytes are UTF-8. The type is Text; a test that wants Memo overwrites it afterwards.
Value Text(std::string_view text) {
  Value value = Null(ColumnType::kText);
  value.is_null = false;
  value.bytes = text;
  return value;
}

// Each list is in ascending Jet order; the keys must sort it the same way,
// and in reverse for DESC (NULL first ascending, last descending).
struct OrderedValues {
  // Shown in the failure trace to tell which list broke.
  const char* name;
  // Must be strictly ascending without equal neighbours, because the test compares adjacent keys
  // with < and >.
  std::vector<Value> ascending;
};

// The lists concentrate on places where a byte-wise encoding can go wrong: the change of sign, the
// steps where a number needs one more byte (-257, -256, -255 and 255, 256), and both ends of the
// range. The decimals read -100, -1.50, 0, 0.0005, 1.5, 2, so neither the mantissa nor the scale
// alone would order them.
TEST(OrderKeyTest, KeysSortValuesAsJetDoes) {
  const std::vector<OrderedValues> cases = {
      {"long integers",
       {Null(ColumnType::kLongInteger), Integer(ColumnType::kLongInteger, INT32_MIN),
        Integer(ColumnType::kLongInteger, -65536), Integer(ColumnType::kLongInteger, -257),
        Integer(ColumnType::kLongInteger, -256), Integer(ColumnType::kLongInteger, -255),
        Integer(ColumnType::kLongInteger, -2), Integer(ColumnType::kLongInteger, -1),
        Integer(ColumnType::kLongInteger, 0), Integer(ColumnType::kLongInteger, 1),
        Integer(ColumnType::kLongInteger, 255), Integer(ColumnType::kLongInteger, 256),
        Integer(ColumnType::kLongInteger, 65535), Integer(ColumnType::kLongInteger, INT32_MAX)}},
      {"yes/no: Yes is -1",
       {Null(ColumnType::kBoolean), Integer(ColumnType::kBoolean, -1),
        Integer(ColumnType::kBoolean, 0)}},
      {"large numbers",
       {Null(ColumnType::kBigInt), Integer(ColumnType::kBigInt, INT64_MIN),
        Integer(ColumnType::kBigInt, INT64_MIN + 1), Integer(ColumnType::kBigInt, -4294967296),
        Integer(ColumnType::kBigInt, -1), Integer(ColumnType::kBigInt, 0),
        Integer(ColumnType::kBigInt, 42), Integer(ColumnType::kBigInt, 4294967296),
        Integer(ColumnType::kBigInt, INT64_MAX - 1), Integer(ColumnType::kBigInt, INT64_MAX)}},
      {"currency",
       {Integer(ColumnType::kCurrency, INT64_MIN), Integer(ColumnType::kCurrency, -5),
        Integer(ColumnType::kCurrency, 120000), Integer(ColumnType::kCurrency, INT64_MAX)}},
      {"doubles",
       {Null(ColumnType::kDouble),
        Real(ColumnType::kDouble, -std::numeric_limits<double>::infinity()),
        Real(ColumnType::kDouble, -1e300), Real(ColumnType::kDouble, -0.5),
        Real(ColumnType::kDouble, 0), Real(ColumnType::kDouble, 1e-300),
        Real(ColumnType::kDouble, 0.5), Real(ColumnType::kDouble, 2),
        Real(ColumnType::kDouble, 1e300)}},
      {"dates (OLE dates, before and after 1899-12-30)",
       {Null(ColumnType::kDateTime), Real(ColumnType::kDateTime, -700000.5),
        Real(ColumnType::kDateTime, -1.25), Real(ColumnType::kDateTime, 0.25),
        Real(ColumnType::kDateTime, 27293.57), Real(ColumnType::kDateTime, 46000)}},
      {"decimals of different scales",
       {Decimal(true, 0, 100), Decimal(true, 2, 150), Decimal(false, 0, 0), Decimal(false, 4, 5),
        Decimal(false, 1, 15), Decimal(false, 0, 2)}},
      {"text",
       {Null(ColumnType::kText), Text(""), Text("a"), Text("AB"), Text("abc"), Text("b"),
        Text("\xE4\xB8\x80")}},
  };
  // 1033 is the Windows locale identifier of US English. Only the text list depends on it.
  const Collation collation(1033);
  for (const OrderedValues& c : cases) {
    SCOPED_TRACE(c.name);
    // The same list serves both directions; only the expected comparison flips.
    for (bool descending : {false, true}) {
      std::vector<std::string> keys;
      for (const Value& value : c.ascending) {
        std::string key;
        AppendOrderKey(value, descending, collation, &key);
        keys.push_back(key);
      }
      // Comparing neighbours is enough: string order is transitive, so if each key is below the
      // next one, the whole list is in order.
      for (size_t i = 1; i < keys.size(); ++i) {
        SCOPED_TRACE(std::to_string(i) + (descending ? " desc" : " asc"));
        if (descending) {
          // Strict, so two different values that share a key fail as well. std::string compares
          // its characters as unsigned bytes, which means a key byte of 0x80 or more sorts after
          // the lower ones.
          EXPECT_GT(keys[i - 1], keys[i]);
        } else {
          EXPECT_LT(keys[i - 1], keys[i]);
        }
      }
    }
  }
}

// Under both sort orders the keys of Text and Memo values list the scripts in
// the collation's order (ideographs last, by pinyin or by code point).
TEST(OrderKeyTest, TextKeysFollowTheCollationAcrossScripts) {
  // Listed with the ideographs at the front and the digits at the end, so that leaving the list
  // unsorted cannot pass.
  const std::vector<std::string> texts = {"爱你", "星乡丽", "星さくら", "사랑", "ㄅ",   "さくら",
                                          "ไทย",  "سلام",   "Ωmega",    "Love", "ABBA", "10"};
  // 2052 is the locale identifier of Chinese (PRC).
  for (const uint32_t lcid : {1033u, 2052u}) {
    const Collation collation(lcid);
    std::vector<std::string> by_compare = texts;
    // The reference order comes from comparing the texts directly. The keys have to reproduce it
    // without calling Compare between two texts.
    std::sort(
        by_compare.begin(), by_compare.end(),
        [&](const std::string& a, const std::string& b) { return collation.Compare(a, b) < 0; });
    // Both types are held against the same reference, so a Memo must sort exactly like a Text with
    // the same bytes.
    for (const ColumnType type : {ColumnType::kText, ColumnType::kMemo}) {
      for (const bool descending : {false, true}) {
        SCOPED_TRACE(std::to_string(lcid) + (descending ? " desc" : " asc"));
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const std::string& text : texts) {
          Value value = Text(text);
          value.type = type;
          std::string key;
          AppendOrderKey(value, descending, collation, &key);
          // The key comes first in the pair and therefore decides the sort; the text only travels
          // along to show which value the key belongs to.
          keyed.emplace_back(key, text);
        }
        std::sort(keyed.begin(), keyed.end());
        std::vector<std::string> by_key;
        for (const auto& [key, text] : keyed) by_key.push_back(text);
        // Descending keys sorted upwards give the last text first. Reversing that list makes it
        // comparable with the ascending reference.
        if (descending) std::reverse(by_key.begin(), by_key.end());
        EXPECT_EQ(by_key, by_compare);
      }
    }
    // The Latin titles first, the Chinese ones last.
    EXPECT_EQ(by_compare.front(), "10");
    // Fixed positions, checked under both locales, pin the reference itself: Compare and the keys
    // could otherwise agree on a wrong order. Index 4 follows "10", "ABBA", "Love" and "Ωmega".
    EXPECT_EQ(by_compare[1], "ABBA");
    EXPECT_EQ(by_compare[4], "سلام");
  }
}

// Rows that tie on one field must have identical key bytes there, or the next field of a composite
// key would never get to decide.
TEST(OrderKeyTest, EqualValuesGiveEqualKeys) {
  const Collation collation(1033);
  const auto key = [&](const Value& value) {
    std::string out;
    AppendOrderKey(value, false, collation, &out);
    return out;
  };
  EXPECT_EQ(key(Text("Hello")), key(Text("hELLO")));
  // The two zeros are equal as numbers but differ in the sign bit, so a key made straight from the
  // stored bits would separate them.
  EXPECT_EQ(key(Real(ColumnType::kDouble, 0.0)), key(Real(ColumnType::kDouble, -0.0)));
  EXPECT_EQ(key(Null(ColumnType::kText)), key(Null(ColumnType::kText)));
  EXPECT_NE(key(Null(ColumnType::kText)), key(Text("")));  // NULL is not empty text
}

// This works only if the key of the first field shows where it ends. Otherwise the bytes of the
// second field could be taken for more text of the first.
TEST(OrderKeyTest, FieldsConcatenateSoThatTheFirstDecides) {
  const Collation collation(1033);
  // (NULL, "z") < ("", "a") < ("a", NULL) ascending on both; a descending
  // second field reverses only ties of the first.
  const auto key = [&](const Value& first, const Value& second, bool second_descending) {
    // Both fields go into the same string without clearing it in between.
    std::string out;
    AppendOrderKey(first, false, collation, &out);
    AppendOrderKey(second, second_descending, collation, &out);
    return out;
  };
  EXPECT_LT(key(Null(ColumnType::kText), Text("z"), false), key(Text(""), Text("a"), false));
  // The empty text is a prefix of "a", so the end of the first field has to sort below any further
  // letter, whatever the second field holds.
  EXPECT_LT(key(Text(""), Text("a"), false), key(Text("a"), Null(ColumnType::kText), false));
  EXPECT_LT(key(Text("a"), Text("b"), true), key(Text("a"), Text("a"), true));
  // NULL comes last in a descending field, even after "a".
  EXPECT_LT(key(Text("a"), Text("a"), true), key(Text("a"), Null(ColumnType::kText), true));
  // The second field is at its very last place on the left, yet "a" before "b" in the first field
  // still wins.
  EXPECT_LT(key(Text("a"), Null(ColumnType::kText), true), key(Text("b"), Text("z"), true));
}

TEST(OrderKeyTest, SmallIntegersMakeShortKeys) {
  const Collation collation(1033);
  std::string key;
  AppendOrderKey(Integer(ColumnType::kInteger, 12), false, collation, &key);
  EXPECT_EQ(key.size(), 3u);  // marker, length, one byte
  // Without this the next key would be added behind the three bytes already there.
  key.clear();
  AppendOrderKey(Integer(ColumnType::kCurrency, INT64_MIN), false, collation, &key);
  // The smallest 64-bit value needs all eight bytes: marker, length and eight make ten.
  EXPECT_EQ(key.size(), 10u);
}

TEST(OrderKeyTest, RefusesOleObjectsAndBinary) {
  EXPECT_FALSE(IsSortable(ColumnType::kOle));
  EXPECT_FALSE(IsSortable(ColumnType::kBinary));
  EXPECT_FALSE(IsSortable(ColumnType::kUnsupported));
  // Memo counts as sortable although it is a long type like OLE; its keys follow the collation
  // just as Text keys do.
  EXPECT_TRUE(IsSortable(ColumnType::kMemo));
  EXPECT_TRUE(IsSortable(ColumnType::kGuid));
  EXPECT_TRUE(IsSortable(ColumnType::kDateTime));
}

}  // namespace
}  // namespace ktvcat
