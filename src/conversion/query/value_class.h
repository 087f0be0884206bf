// How the select engine treats each Access column type: as a number, as text,
// or as neither (binary data), and the numeric value of a number.
//
// Jet compares Yes/No, Byte, Integer, Long Integer, Currency, Single, Double,
// Decimal and Date/Time as numbers (a date by its OLE date, Yes/No as -1 or
// 0), Text and Memo as text; everything else cannot be compared.

#ifndef KTVCAT_CONVERSION_QUERY_VALUE_CLASS_H_
#define KTVCAT_CONVERSION_QUERY_VALUE_CLASS_H_

#include "conversion/access/value.h"

namespace ktvcat {

enum class ValueClass { kNumber, kText, kOther };

ValueClass ClassOf(ColumnType type);

// The value of a non-NULL number (ClassOf(value.type) == kNumber). Currency
// is divided by 10000 and Decimal by its scale; 64-bit integers are exact.
long double NumberOf(const Value& value);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_VALUE_CLASS_H_
