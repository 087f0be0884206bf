/*
 * Maps a column type to a fixed display name; the returned views refer to string literals, so
 * unlike the views in a Value they stay valid for the whole run and need no copy.
 */
#include "conversion/access/value.h"

#include "conversion/access/access_database.h"

namespace ktvcat {

std::string_view ColumnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
      return "Yes/No";
    case ColumnType::kByte:
      return "Byte";
    case ColumnType::kInteger:
      return "Integer";
    case ColumnType::kLongInteger:
      return "Long Integer";
    case ColumnType::kCurrency:
      return "Currency";
    case ColumnType::kSingle:
      return "Single";
    case ColumnType::kDouble:
      return "Double";
    case ColumnType::kDateTime:
      return "Date/Time";
    case ColumnType::kBinary:
      return "Binary";
    case ColumnType::kText:
      return "Text";
    case ColumnType::kOle:
      return "OLE Object";
    case ColumnType::kMemo:
      return "Memo";
    case ColumnType::kGuid:
      return "Replication ID";
    case ColumnType::kNumeric:
      return "Decimal";
    case ColumnType::kBigInt:
      return "Large Number";
    case ColumnType::kComplex:
      return "Attachment or multi-value";
    case ColumnType::kUnsupported:
      return "unsupported type";
  }
  // Reached only by a value that matches no enumerator, which a cast to this uint8_t enum can
  // produce; it shares the name of kUnsupported.
  return "unsupported type";
}

}  // namespace ktvcat
