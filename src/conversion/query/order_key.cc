#include "conversion/query/order_key.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "conversion/query/value_class.h"

namespace ktvcat {
namespace {

constexpr char kNullMarker = 0x00;
constexpr char kValueMarker = 0x01;

void AppendBigEndian(uint64_t bits, std::string* key) {
  for (int shift = 56; shift >= 0; shift -= 8) {
    key->push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
}

// Signed integers, shortest first: a header byte that orders by sign and
// length (0x80 + n for n bytes of a value >= 0, 0x7F - n for n bytes of a
// value < 0), then the n low bytes of the value, big-endian. Small counts
// take two bytes, which keeps keys short and lets their first bytes decide.
void AppendInteger(int64_t value, std::string* key) {
  const uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) : value;
  int length = 0;
  while (length < 8 && (magnitude >> (8 * length)) != 0) ++length;
  key->push_back(static_cast<char>(value < 0 ? 0x7F - length : 0x80 + length));
  for (int i = length - 1; i >= 0; --i) {
    key->push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
  }
}

// Doubles: positive values get the sign bit set, negative values are
// complemented, so that unsigned order is numeric order. -0 sorts as 0.
void AppendReal(double value, std::string* key) {
  if (value == 0) value = 0;
  uint64_t bits = std::bit_cast<uint64_t>(value);
  bits = (bits & (uint64_t{1} << 63)) ? ~bits : bits | (uint64_t{1} << 63);
  AppendBigEndian(bits, key);
}

}  // namespace

bool IsSortable(ColumnType type) {
  return type != ColumnType::kOle && type != ColumnType::kBinary && type != ColumnType::kComplex &&
         type != ColumnType::kUnsupported;
}

void AppendOrderKey(const Value& value, bool descending, const Collation& collation,
                    std::string* key) {
  const size_t start = key->size();
  if (value.is_null) {
    key->push_back(kNullMarker);
  } else {
    key->push_back(kValueMarker);
    switch (value.type) {
      case ColumnType::kBoolean:
      case ColumnType::kByte:
      case ColumnType::kInteger:
      case ColumnType::kLongInteger:
      case ColumnType::kBigInt:
      case ColumnType::kCurrency:
        AppendInteger(value.integer, key);
        break;
      case ColumnType::kSingle:
      case ColumnType::kDouble:
      case ColumnType::kDateTime:
        AppendReal(value.real, key);
        break;
      case ColumnType::kNumeric:
        AppendReal(static_cast<double>(NumberOf(value)), key);
        break;
      case ColumnType::kText:
      case ColumnType::kMemo:
        collation.AppendSortKey(value.bytes, key, Collation::kMemoSortUnits);
        break;
      case ColumnType::kGuid:
        // Fixed width: 16 bytes, padded or cut.
        key->append(value.bytes.substr(0, 16));
        key->append(16 - std::min<size_t>(16, value.bytes.size()), '\0');
        break;
      default:
        break;
    }
  }
  if (descending) {
    for (size_t i = start; i < key->size(); ++i) (*key)[i] = static_cast<char>(~(*key)[i]);
  }
}

}  // namespace ktvcat
