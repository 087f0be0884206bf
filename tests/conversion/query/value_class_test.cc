/*
 * Checks how column types sort into number, text and other, and how a Value becomes a long double.
 * One test walks a table of types; the other reuses a single Value, whose type decides which of
 * its fields NumberOf reads.
 */
#include "conversion/query/value_class.h"

#include <gtest/gtest.h>

namespace ktvcat {
namespace {

TEST(ValueClassTest, ClassifiesEveryType) {
  const struct {
    ColumnType type;
    ValueClass value_class;
  } kCases[] = {
      {ColumnType::kBoolean, ValueClass::kNumber},
      {ColumnType::kByte, ValueClass::kNumber},
      {ColumnType::kInteger, ValueClass::kNumber},
      {ColumnType::kLongInteger, ValueClass::kNumber},
      {ColumnType::kBigInt, ValueClass::kNumber},
      {ColumnType::kCurrency, ValueClass::kNumber},
      {ColumnType::kSingle, ValueClass::kNumber},
      {ColumnType::kDouble, ValueClass::kNumber},
      {ColumnType::kDateTime, ValueClass::kNumber},
      {ColumnType::kNumeric, ValueClass::kNumber},
      {ColumnType::kText, ValueClass::kText},
      {ColumnType::kMemo, ValueClass::kText},
      {ColumnType::kBinary, ValueClass::kOther},
      {ColumnType::kOle, ValueClass::kOther},
      {ColumnType::kGuid, ValueClass::kOther},
      {ColumnType::kComplex, ValueClass::kOther},
      {ColumnType::kUnsupported, ValueClass::kOther},
  };
  for (const auto& c : kCases) {
    // A mismatch does not stop the loop, so one run names each type that is in the wrong class.
    EXPECT_EQ(ClassOf(c.type), c.value_class) << ColumnTypeName(c.type);
  }
}

TEST(ValueClassTest, GivesNumbersTheirValue) {
  Value value;
  value.is_null = false;
  value.type = ColumnType::kBoolean;
  value.integer = -1;
  EXPECT_EQ(NumberOf(value), -1);
  value.type = ColumnType::kLongInteger;
  value.integer = INT64_MAX;  // exact in a long double
  EXPECT_EQ(NumberOf(value), static_cast<long double>(INT64_MAX));
  value.type = ColumnType::kBigInt;
  // Needs 63 bits of precision: a double would round it to INT64_MIN, and the EXPECT_NE below
  // would fail.
  value.integer = INT64_MIN + 1;
  EXPECT_EQ(NumberOf(value), static_cast<long double>(INT64_MIN + 1));
  EXPECT_NE(NumberOf(value), static_cast<long double>(INT64_MIN));
  value.type = ColumnType::kCurrency;
  // Currency counts ten-thousandths, so -12345 is -1.2345.
  value.integer = -12345;
  EXPECT_EQ(NumberOf(value), -12345 / 10000.0L);
  value.type = ColumnType::kDateTime;
  // The integer field still holds -12345, which a date must ignore.
  value.real = -1.25;
  EXPECT_EQ(NumberOf(value), -1.25L);
  value.type = ColumnType::kNumeric;
  // Sign, scale, digits: negative 1500 with three decimals is -1.5.
  value.decimal = {true, 3, 1500};
  EXPECT_EQ(NumberOf(value), -1.5L);
  value.decimal = {false, 0, static_cast<unsigned __int128>(1) << 90};
  EXPECT_EQ(NumberOf(value), 1237940039285380274899124224.0L);  // 2^90
}

}  // namespace
}  // namespace ktvcat
