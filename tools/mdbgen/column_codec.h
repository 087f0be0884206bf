// How each column kind is declared in a Jet 4 table definition and how a
// JSON value becomes the bytes stored for it in a row.

#ifndef KTVCAT_TOOLS_MDBGEN_COLUMN_CODEC_H_
#define KTVCAT_TOOLS_MDBGEN_COLUMN_CODEC_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "mdbgen/mdb_writer.h"

namespace mdbgen {

struct ColumnLayout {
  uint8_t type_code = 0;         // jet4::kType...
  bool fixed = false;            // stored in the fixed area of a row
  bool long_value = false;       // Memo or OLE: a 12-byte header and LVAL pages
  uint16_t declared_length = 0;  // col_len in the table definition
  uint16_t fixed_size = 0;       // bytes in the fixed area (0 for Yes/No and variable columns)
};

// The layout of `column`; throws std::runtime_error for a size, precision or
// scale out of range (Text 1..255, Decimal precision 1..28, scale 0..precision).
ColumnLayout LayoutOf(const ColumnSpec& column);

// The Access name of a kind ("Long Integer", "Text", ...).
std::string_view KindName(ColumnKind kind);

struct EncodedValue {
  bool is_null = true;
  bool boolean = false;  // Yes/No: the value (it lives in the null mask)
  std::string bytes;     // fixed: exactly fixed_size bytes; variable: the stored
                         // bytes; long values: the payload without its header
};

// Encodes `value` for `column`. Throws std::runtime_error with a message that
// says why the value does not fit (the caller adds table, row and column).
EncodedValue EncodeValue(const ColumnSpec& column, const nlohmann::json& value);

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_COLUMN_CODEC_H_
