/*
 * Packs values and sort keys into compact byte records and checks that they come back unchanged
 * from a RowArena. PackValue appends each value to a string, Add copies the finished record into
 * the arena, and UnpackValue reads the values back one after another, moving a pointer along. The
 * reader supplies the types, so it must ask for them in the order in which they were packed.
 * Pointers from Add stay good while further records are added, but Clear gives the memory out
 * again.
 */
#include "conversion/query/row_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ktvcat {
namespace {

// The payload fields keep their defaults; the caller fills the one that belongs to the type.
Value Make(ColumnType type) {
  Value value;
  value.type = type;
  value.is_null = false;
  return value;
}

void ExpectSame(const Value& expected, const Value& actual) {
  EXPECT_EQ(actual.type, expected.type);
  EXPECT_EQ(actual.is_null, expected.is_null);
  // The payload of a NULL carries no meaning, so it is not compared.
  if (expected.is_null) return;
  EXPECT_EQ(actual.integer, expected.integer);
  // Compared byte by byte because == treats -0.0 and 0.0 as equal and would hide a lost sign.
  EXPECT_EQ(std::memcmp(&actual.real, &expected.real, sizeof actual.real), 0);
  EXPECT_EQ(actual.decimal.negative, expected.decimal.negative);
  EXPECT_EQ(actual.decimal.scale, expected.decimal.scale);
  EXPECT_TRUE(actual.decimal.mantissa == expected.decimal.mantissa);
  EXPECT_EQ(actual.bytes, expected.bytes);
}

TEST(RowStoreTest, PacksAndUnpacksEveryTypeExactly) {
  std::vector<Value> values;
  const auto add_integer = [&](ColumnType type, int64_t integer) {
    Value value = Make(type);
    value.integer = integer;
    values.push_back(value);
  };
  // Mostly the ends of each type's range, where a packed form that is too narrow would lose bits.
  add_integer(ColumnType::kBoolean, -1);
  add_integer(ColumnType::kBoolean, 0);
  add_integer(ColumnType::kByte, 255);
  add_integer(ColumnType::kInteger, -32768);
  add_integer(ColumnType::kLongInteger, 2147483647);
  add_integer(ColumnType::kBigInt, INT64_MIN);
  add_integer(ColumnType::kBigInt, INT64_MAX);
  add_integer(ColumnType::kCurrency, INT64_MIN);
  add_integer(ColumnType::kCurrency, INT64_MAX);
  for (double real : {0.1, -0.0, 1e300, -1.25}) {
    // 0.1 has no exact binary form. As a Single it must still return with all the bits of the
    // double, so shortening it to four bytes would fail.
    Value value = Make(real == 0.1 ? ColumnType::kSingle : ColumnType::kDateTime);
    value.real = real;
    values.push_back(value);
  }
  Value decimal = Make(ColumnType::kNumeric);
  // The mantissa is 2^96 - 1, so all of its 96 bits are set.
  decimal.decimal = {true, 28, (static_cast<unsigned __int128>(1) << 96) - 1};
  values.push_back(decimal);
  const std::string long_text(100000, 'x');
  // The length is given explicitly because the data begins with a zero byte, at which a plain C
  // string would already end.
  const std::string binary("\0\x01\xFF", 3);
  for (auto [type, bytes] : std::vector<std::pair<ColumnType, std::string_view>>{
           {ColumnType::kText, "\xE6\x84\x9B song"},
           {ColumnType::kText, ""},
           {ColumnType::kMemo, long_text},
           {ColumnType::kBinary, binary},
           {ColumnType::kOle, binary},
           {ColumnType::kGuid, "0123456789abcdef"}}) {
    Value value = Make(type);
    value.bytes = bytes;
    values.push_back(value);
  }
  // These stay NULL because is_null is left at its default.
  for (ColumnType type :
       {ColumnType::kText, ColumnType::kLongInteger, ColumnType::kDouble, ColumnType::kNumeric}) {
    Value null;
    null.type = type;
    values.push_back(null);
  }

  // All values lie back to back in one record, so an error in the length of one would shift all
  // that follow.
  std::string record;
  for (const Value& value : values) PackValue(value, &record);
  RowArena arena;
  const char* stored = arena.Add(record);
  // The size stays the same because the final check still uses it.
  record.assign(record.size(), '?');  // the arena holds its own copy

  const char* at = stored;
  for (const Value& expected : values) {
    Value actual;
    // Moves the pointer past the value just read, ready for the next one.
    UnpackValue(expected.type, &at, &actual);
    ExpectSame(expected, actual);
  }
  // Everything written has been read, with no byte left over or read twice.
  EXPECT_EQ(at, stored + record.size());
}

TEST(RowStoreTest, KeysKeepEveryByteAndTheirLength) {
  // Keys may hold any byte and may be empty; a long one needs a two-byte length.
  const std::vector<std::string> keys = {std::string("key\0bytes", 9), "",
                                         std::string(300, '\xff')};
  std::string packed;
  // Offsets instead of pointers, since the string may move its buffer as it grows.
  std::vector<size_t> starts;
  for (const std::string& key : keys) {
    starts.push_back(packed.size());
    PackKey(key, &packed);
  }
  // StoredKey gets only a start address and has to find the length in the stored bytes. A zero
  // byte inside the key must not end it.
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(StoredKey(packed.data() + starts[i]), keys[i]);
  EXPECT_EQ(packed.size(), 9 + 1 + 0 + 1 + 300 + 2);
}

TEST(RowStoreTest, KeepsSmallIntegersSmall) {
  Value value = Make(ColumnType::kLongInteger);
  value.integer = -3;
  std::string record;
  PackValue(value, &record);
  // A plain 64-bit varint would spend ten bytes on a negative number, so small negatives need a
  // form that maps them to small codes.
  EXPECT_EQ(record.size(), 2u);  // the NULL flag and one varint byte
}

TEST(RowStoreTest, KeepsRecordsInPlaceAcrossBlocks) {
  RowArena arena;
  // The addresses are checked only after all 3000 records are in, so a block that moved or was
  // overwritten later would show.
  std::vector<const char*> stored;
  std::vector<std::string> records;
  for (int i = 0; i < 3000; ++i) {
    // Sizes around and above a block, so that records cross into new blocks.
    const size_t size = i == 1000 ? RowArena::kBlockSize + 10 : 1000 + i % 7;
    // Letter and length change from record to record, so that mixed-up neighbours do not look
    // alike.
    records.push_back(std::string(size, static_cast<char>('a' + i % 26)));
    stored.push_back(arena.Add(records.back()));
  }
  for (size_t i = 0; i < records.size(); ++i) {
    ASSERT_EQ(std::string_view(stored[i], records[i].size()), records[i]) << i;
  }
  // The records alone hold 3,007,998 bytes plus one block size, more than this lower bound. The
  // upper bound limits what may be lost at the ends of blocks.
  EXPECT_GE(arena.allocated_bytes(), 3000u * 1000u + RowArena::kBlockSize);
  EXPECT_LE(arena.allocated_bytes(), 3000u * 1006u + 6 * RowArena::kBlockSize);
}

TEST(RowStoreTest, ClearedArenaRefillsItsFirstBlock) {
  RowArena arena;
  // One byte more than half a block, so two of these never share one.
  const std::string big(RowArena::kBlockSize / 2 + 1, 'x');
  const char* first = arena.Add(big);
  arena.Add(big);  // does not fit beside the first: a second block
  EXPECT_EQ(arena.allocated_bytes(), 2 * RowArena::kBlockSize);

  arena.Clear();
  // Clear keeps a single block for reuse and lets the other go.
  EXPECT_EQ(arena.allocated_bytes(), RowArena::kBlockSize);
  const std::string other(100, 'y');
  const char* again = arena.Add(other);
  // Only the address is compared. The old content is gone, so pointers from before Clear must no
  // longer be read.
  EXPECT_EQ(again, first);  // the same memory, from its start
  EXPECT_EQ(std::string_view(again, other.size()), other);
  EXPECT_EQ(std::string_view(arena.Add(big), big.size()), big);
  // The small and the big record fit together into the block that was kept, so nothing new is
  // allocated.
  EXPECT_EQ(arena.allocated_bytes(), RowArena::kBlockSize);

  RowArena empty;
  // Clearing an arena that never held a record must neither fail nor allocate, and the arena has
  // to remain usable.
  empty.Clear();  // nothing to keep
  EXPECT_EQ(empty.allocated_bytes(), 0u);
  EXPECT_EQ(std::string_view(empty.Add(other), other.size()), other);
}

}  // namespace
}  // namespace ktvcat
