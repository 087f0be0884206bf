// Compact storage of the rows that a sorted select keeps in memory.
//
// A row is stored as one record: the values of the selected columns, each packed by
// its column type (integers as zig-zag varints, floats as 8 bytes, text and bytes with a varint
// length). Records live in large blocks of one arena, never one allocation per value; a million
// songs of 15 columns take little more than their text.

#ifndef KTVCAT_CONVERSION_QUERY_ROW_STORE_H_
#define KTVCAT_CONVERSION_QUERY_ROW_STORE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/access/value.h"
#include "conversion/platform/memory.h"

namespace ktvcat {

// Appends `value` packed to `*record`.
void PackValue(const Value& value, std::string* record);

// Unpacks the value of a column of type `type` that starts at `*at`, leaving
// `*at` after it. Views in `*value` point into the packed bytes.
void UnpackValue(ColumnType type, const char** at, Value* value);

// Appends `key` with its length to `*out`; StoredKey gives it back from
// where it starts.
void PackKey(std::string_view key, std::string* out);
std::string_view StoredKey(const char* stored);

// Append-only storage of records in large blocks. Records stay where they are
// until the arena is destroyed. The blocks are huge pages of their own
// (platform::HugePageBlock): a million songs' rows take about 75 of them.
class RowArena {
 public:
  static constexpr size_t kBlockSize = platform::kHugePageSize;

  // Copies `record` into the arena and returns its stable address.
  const char* Add(std::string_view record);

  // Forgets every record, keeping the first block for the records added next:
  // an arena refilled again and again does not ask the system for fresh
  // memory each time.
  void Clear();

  // Bytes held in blocks (for tests and measurements).
  size_t allocated_bytes() const { return allocated_; }

 private:
  std::vector<platform::HugePageBlock> blocks_;
  char* free_ = nullptr;
  size_t free_size_ = 0;
  size_t allocated_ = 0;
  size_t first_block_size_ = 0;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_ROW_STORE_H_
