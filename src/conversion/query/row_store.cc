/*
 * Packs column values and sort keys into plain byte strings and keeps finished records in an arena
 * of large blocks. A packed value starts with a null flag but carries no type, so a record can be
 * read back solely by calling UnpackValue with the types used for packing, in the same order, each
 * call starting where the previous one stopped. The readers take lengths from the bytes themselves
 * and are given no end, so they must start exactly where a matching Pack function wrote.
 */
#include "conversion/query/row_store.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace ktvcat {
namespace {

// Writes seven bits per byte, lowest first, with the high bit set on every byte but the last: 300
// becomes 0xAC 0x02.
void PutVarint(uint64_t value, std::string* out) {
  while (value >= 0x80) {
    out->push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out->push_back(static_cast<char>(value));
}

uint64_t GetVarint(const char** at) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*(*at)++);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

void PutFixed(const void* data, size_t size, std::string* out) {
  out->append(static_cast<const char*>(data), size);
}

template <typename T>
T GetFixed(const char** at) {
  T value;
  // Packed bytes have no alignment, so the value is copied out instead of being read through a
  // cast pointer.
  std::memcpy(&value, *at, sizeof value);
  *at += sizeof value;
  return value;
}

// Maps 0, -1, 1, -2 to 0, 1, 2, 3, so that numbers near zero of either sign make short varints; a
// plain cast would give -1 ten bytes. UnZigZag reverses it: 5 gives 2 ^ -1 = -3.
uint64_t ZigZag(int64_t value) {
  return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
}
int64_t UnZigZag(uint64_t value) {
  return static_cast<int64_t>(value >> 1) ^ -static_cast<int64_t>(value & 1);
}

}  // namespace

void PackValue(const Value& value, std::string* record) {
  record->push_back(value.is_null ? 0 : 1);
  // A null is the flag byte alone; UnpackValue stops at the same point.
  if (value.is_null) return;
  switch (value.type) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLongInteger:
    case ColumnType::kBigInt:
    case ColumnType::kCurrency:
      PutVarint(ZigZag(value.integer), record);
      break;
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
      PutFixed(&value.real, sizeof value.real, record);
      break;
    case ColumnType::kNumeric: {
      record->push_back(value.decimal.negative ? 1 : 0);
      record->push_back(static_cast<char>(value.decimal.scale));
      PutFixed(&value.decimal.mantissa, sizeof value.decimal.mantissa, record);
      break;
    }
    default:
      PutVarint(value.bytes.size(), record);
      record->append(value.bytes);
      break;
  }
}

void UnpackValue(ColumnType type, const char** at, Value* value) {
  *value = Value();
  value->type = type;
  value->is_null = *(*at)++ == 0;
  if (value->is_null) return;
  switch (type) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLongInteger:
    case ColumnType::kBigInt:
    case ColumnType::kCurrency:
      value->integer = UnZigZag(GetVarint(at));
      break;
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
      value->real = GetFixed<double>(at);
      break;
    case ColumnType::kNumeric:
      value->decimal.negative = *(*at)++ != 0;
      value->decimal.scale = static_cast<uint8_t>(*(*at)++);
      value->decimal.mantissa = GetFixed<unsigned __int128>(at);
      break;
    default: {
      const size_t size = GetVarint(at);
      value->bytes = std::string_view(*at, size);
      *at += size;
      break;
    }
  }
}

void PackKey(std::string_view key, std::string* out) {
  PutVarint(key.size(), out);
  out->append(key);
}

std::string_view StoredKey(const char* stored) {
  // Moves the local pointer past the length, which leaves it at the key's first byte.
  const size_t size = GetVarint(&stored);
  return std::string_view(stored, size);
}

const char* RowArena::Add(std::string_view record) {
  // Existing blocks are not resized, so addresses handed out earlier stay valid; the unused tail
  // of the current block is given up. A record larger than kBlockSize gets a block of its own
  // size.
  if (record.size() > free_size_) {
    blocks_.emplace_back(std::max(kBlockSize, record.size()));
    const size_t size = blocks_.back().size();
    if (blocks_.size() == 1) first_block_size_ = size;
    free_ = blocks_.back().data();
    free_size_ = size;
    allocated_ += size;
  }
  char* stored = free_;
  std::memcpy(stored, record.data(), record.size());
  free_ += record.size();
  free_size_ -= record.size();
  return stored;
}

void RowArena::Clear() {
  if (blocks_.empty()) return;
  // The first block is written over from its start, so pointers returned by Add before this call
  // must no longer be used.
  blocks_.erase(blocks_.begin() + 1, blocks_.end());
  free_ = blocks_.front().data();
  free_size_ = first_block_size_;
  allocated_ = first_block_size_;
}

}  // namespace ktvcat
