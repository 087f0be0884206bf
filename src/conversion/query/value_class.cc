/*
 * Sorts Access column types into classes for comparison and turns the differently stored numbers
 * into one long double, undoing the scaling of Currency and Decimal.
 */
#include "conversion/query/value_class.h"

#include <cmath>

namespace ktvcat {

ValueClass ClassOf(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLongInteger:
    case ColumnType::kBigInt:
    case ColumnType::kCurrency:
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
    case ColumnType::kNumeric:
      return ValueClass::kNumber;
    case ColumnType::kText:
    case ColumnType::kMemo:
      return ValueClass::kText;
    case ColumnType::kBinary:
    case ColumnType::kOle:
    case ColumnType::kGuid:
    case ColumnType::kComplex:
    case ColumnType::kUnsupported:
      return ValueClass::kOther;
  }
  // Reached only by a value that is no listed enumerator; it counts as not comparable.
  return ValueClass::kOther;
}

long double NumberOf(const Value& value) {
  switch (value.type) {
    case ColumnType::kCurrency:
      // Currency is held as a count of ten-thousandths: 12345 stands for 1.2345.
      return static_cast<long double>(value.integer) / 10000.0L;
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
      return value.real;
    case ColumnType::kNumeric: {
      long double number = static_cast<long double>(value.decimal.mantissa);
      // Mantissa 12345 with scale 2 gives 123.45; the sign is kept apart and applied last.
      if (value.decimal.scale > 0) number /= std::pow(10.0L, value.decimal.scale);
      return value.decimal.negative ? -number : number;
    }
    default:
      return static_cast<long double>(value.integer);
  }
}

}  // namespace ktvcat
