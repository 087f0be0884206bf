// The checks of catalogue property blocks before libmdb parses them.

#include "conversion/access/property_block_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ktvcat {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends the low byte first and drops any bits of `v` above the sixteenth, so the blocks come out
// byte for byte the same on any host.
void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, which keeps all four bytes little-endian: 10 becomes 10, 0, 0, 0.
void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

// A chunk: 32-bit length (including its 6-byte header), 16-bit type, body.
Bytes Chunk(uint32_t type, const Bytes& body, int length_delta = 0) {
  Bytes b;
  // `length_delta` falsifies only the recorded length; the body stays whole. Names(1) is 4 bytes,
  // so its true length is 10: a delta of -10 records 0, and 100 records 110, the number the
  // expected message quotes.
  Put32(&b, static_cast<uint32_t>(body.size() + 6 + length_delta));
  Put16(&b, type);
  Append(&b, body);
  return b;
}

// The list of names: 16-bit length and UTF-16 bytes each.
Bytes Names(int count) {
  Bytes b;
  for (int i = 0; i < count; ++i) {
    // The length counts bytes, not characters: one UTF-16 letter is 2. Each name thus takes 4
    // bytes, and records refer to it by its position from 0.
    Put16(&b, 2);
    b.push_back(static_cast<uint8_t>('A' + i));
    b.push_back(0);
  }
  return b;
}

// A record: 16-bit length, byte, type, 16-bit name index, 16-bit data size, data.
Bytes Record(uint8_t type, uint32_t name, const Bytes& data, int length = -1) {
  Bytes b;
  // The 8 is the record's own header: 2 + 1 + 1 + 2 + 2 bytes. Any `length` from 0 up is written
  // as given, so a case can record a false 0; only a negative one asks for the true length.
  Put16(&b, length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(data.size() + 8));
  b.push_back(0);
  b.push_back(type);
  Put16(&b, name);
  Put16(&b, static_cast<uint32_t>(data.size()));
  Append(&b, data);
  return b;
}

// A block of values: a 6-byte header with an empty name, then records.
Bytes Values(const std::vector<Bytes>& records) {
  Bytes b;
  // Four zero bytes and a zero name length make up the 6-byte header, so the first record starts
  // at offset 6 of the chunk's body.
  Put32(&b, 0);
  Put16(&b, 0);
  for (const Bytes& r : records) Append(&b, r);
  return b;
}

Bytes Block(const std::vector<Bytes>& chunks, const char* magic = "MR2") {
  // Takes four bytes from a three-letter literal, so the terminating zero becomes the fourth byte
  // of the magic. A shorter `magic` would be read past its end.
  Bytes b(magic, magic + 4);
  for (const Bytes& c : chunks) Append(&b, c);
  return b;
}

struct Case {
  const char* name;
  Bytes block;
  std::string problem;  // "" when libmdb can parse it.
};

class PropertyBlockTest : public ::testing::TestWithParam<Case> {};

// Compares the whole message, so a change of wording in the checker, or of a length it quotes,
// fails here too.
TEST_P(PropertyBlockTest, FindsWhatLibmdbCannotParse) {
  EXPECT_EQ(CheckPropertyBlock(GetParam().block), GetParam().problem);
}

// Eight bytes, the size of a Double; the Currency cases use it as their value as well.
const Bytes kDouble(8, 0x11);

// Some results hang on order. A record with length 0 is a problem, yet with name index 5 of 2
// names it is not, since reading stops at the unknown name. Three stray bytes in a values chunk
// pass because no names came before it. In the far Currency case the first record takes 8 + 4090
// bytes after the 6-byte header, so the Currency record starts at 4104 of the body instead of 6.
// Repeats count per values chunk: name 1 may recur in the next one.
INSTANTIATE_TEST_SUITE_P(
    Cases, PropertyBlockTest,
    ::testing::Values(
        Case{"Valid", Block({Chunk(0x80, Names(2)), Chunk(0, Values({Record(7, 1, kDouble)}))}),
             ""},
        Case{"ValidKkd", Block({Chunk(0x80, Names(1))}, "KKD"), ""},
        Case{"NotAPropertyBlock", Bytes{'a', 'b', 'c', 'd', 0, 0}, ""}, Case{"Empty", Bytes{}, ""},
        Case{"ValuesBeforeNamesAreSkipped", Block({Chunk(1, Bytes{1, 2, 3})}), ""},
        Case{"UnknownChunkTypeIsSkipped", Block({Chunk(0x33, Bytes{1, 2})}), ""},
        Case{"ChunkHeaderCut", Block({Bytes{10, 0, 0}}), "a property chunk header is cut short"},
        Case{"ChunkLengthZero", Block({Chunk(0x80, Names(1), -10)}),
             "a property chunk has length 0"},
        Case{"ChunkOverruns", Block({Chunk(0x80, Names(1), 100)}),
             "a property chunk has length 110"},
        Case{"NameOverruns", Block({Chunk(0x80, Bytes{50, 0, 'A', 0})}),
             "a property name runs past its block"},
        Case{"NameLengthCut", Block({Chunk(0x80, Bytes{1})}), "a property name is cut short"},
        Case{"RecordLengthZero",
             Block({Chunk(0x80, Names(2)), Chunk(0, Values({Record(7, 1, kDouble, 0)}))}),
             "a property record has length 0"},
        Case{"RecordCut", Block({Chunk(0x80, Names(2)), Chunk(0, Values({Bytes{9, 0, 0}}))}),
             "a property record is cut short"},
        Case{"FixedValueOverruns",
             Block({Chunk(0x80, Names(2)), Chunk(0, Values({Record(7, 1, Bytes{})}))}),
             "a property value runs past its block"},
        Case{"MultiValueIdOverruns",
             Block({Chunk(0x80, Names(2)), Chunk(0, Values({Record(0x12, 1, Bytes{1, 2})}))}),
             "a property value runs past its block"},
        Case{"DecimalIsNotReadByLibmdb",
             Block({Chunk(0x80, Names(2)), Chunk(0, Values({Record(0x10, 1, Bytes{})}))}), ""},
        Case{"CurrencyInsideThePageBuffer",
             Block({Chunk(0x80, Names(2)), Chunk(0, Values({Record(5, 1, kDouble)}))}), ""},
        Case{"CurrencyBeyondThePageBuffer",
             Block({Chunk(0x80, Names(2)),
                    Chunk(0, Values({Record(0x0B, 0, Bytes(4090, 0)), Record(5, 1, kDouble)}))}),
             "a Currency property lies beyond what libmdb can read"},
        Case{"UnknownNameStopsLibmdb",
             Block({Chunk(0x80, Names(2)), Chunk(0, Values({Record(7, 5, kDouble, 0)}))}), ""},
        Case{"PropertySetTwice",
             Block({Chunk(0x80, Names(2)),
                    Chunk(0, Values({Record(7, 1, kDouble), Record(7, 1, kDouble)}))}),
             "a property block sets a property twice"},
        Case{"EachBlockSetsAPropertyOnce",
             Block({Chunk(0x80, Names(2)),
                    Chunk(0, Values({Record(7, 0, kDouble), Record(7, 1, kDouble)})),
                    Chunk(1, Values({Record(7, 1, kDouble)}))}),
             ""},
        Case{"BlockNameOverruns",
             Block({Chunk(0x80, Names(1)), Chunk(0, Bytes{0, 0, 0, 0, 40, 0})}),
             "a property block's name runs past the block"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ktvcat
