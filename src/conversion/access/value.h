// Column descriptions and decoded values of an Access table.
//
// A Value is one column of one row, decoded from the bytes that the file
// stores, before any rendering as text. Views in a Value point into buffers
// of the AccessTable that produced it and stay valid until that table reads
// its next row; copy them to keep them longer.

#ifndef KTVCAT_CONVERSION_ACCESS_VALUE_H_
#define KTVCAT_CONVERSION_ACCESS_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace ktvcat {

// Access column types, as Jet stores them.
enum class ColumnType : uint8_t {
  kBoolean,      // Yes/No
  kByte,         // unsigned 8-bit
  kInteger,      // signed 16-bit
  kLongInteger,  // signed 32-bit
  kCurrency,     // signed 64-bit, in units of 1/10000
  kSingle,       // 4-byte float
  kDouble,       // 8-byte float
  kDateTime,     // OLE Automation date
  kBinary,       // fixed binary (up to 255 bytes)
  kText,         // Text(1-255)
  kOle,          // OLE Object (long binary)
  kMemo,         // long text
  kGuid,         // Replication ID
  kNumeric,      // Decimal(precision, scale)
  kBigInt,       // Large Number: signed 64-bit (Access 2016 and later)
  kComplex,      // attachment or multi-value field (Access 2007 and later); not readable
  kUnsupported,  // anything else (Date/Time Extended, ...); not readable
};

// The Access name of a type ("Text", "Long Integer", ...), as the Access designer shows it.
std::string_view ColumnTypeName(ColumnType type);

struct ColumnInfo {
  std::string name;
  ColumnType type = ColumnType::kUnsupported;
  int size = 0;       // bytes as stored (Text: bytes, i.e. two per character in Jet 4)
  int precision = 0;  // kNumeric only
  int scale = 0;      // kNumeric only
  // An Access 2010 calculated field, whose stored results are not readable.
  bool calculated = false;
  int jet_type = 0;  // the type code the definition stores
  // kText and kMemo: the sort order (LCID) the column's definition records;
  // 0 when it records none. Text is ordered by the database's sort order.
  uint32_t sort_order_lcid = 0;
};

// A Decimal value: sign, 96-bit unsigned mantissa and scale (value = mantissa / 10^scale).
struct DecimalValue {
  bool negative = false;
  uint8_t scale = 0;
  unsigned __int128 mantissa = 0;  // < 2^96
};

struct Value {
  ColumnType type = ColumnType::kUnsupported;
  bool is_null = true;
  // kBoolean: -1 (Yes) or 0 (No); kByte, kInteger, kLongInteger, kBigInt: the value;
  // kCurrency: the value in units of 1/10000.
  int64_t integer = 0;
  // kSingle (widened to double), kDouble, kDateTime (the OLE date).
  double real = 0;
  // kNumeric.
  DecimalValue decimal;
  // kText, kMemo: UTF-8 text. kBinary, kOle: the raw bytes. kGuid: the 16 stored bytes.
  std::string_view bytes;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_VALUE_H_
