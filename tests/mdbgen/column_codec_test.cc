// Column layouts in the table definition and the stored bytes of values.

#include "mdbgen/column_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace mdbgen {
namespace {

using nlohmann::json;

// Builds a column from positional arguments. `size` counts characters and matters for Text, while
// `precision` and `scale` matter for Decimal; the Decimal cases pass 0 as size just to reach the
// later arguments.
ColumnSpec Col(ColumnKind kind, int size = 50, int precision = 18, int scale = 0) {
  ColumnSpec c;
  c.name = "c";
  c.kind = kind;
  c.size = size;
  c.precision = precision;
  c.scale = scale;
  return c;
}

// The same column marked as calculated, which changes both its layout and its stored bytes.
ColumnSpec Calculated(ColumnKind kind, int size = 50) {
  ColumnSpec c = Col(kind, size);
  c.calculated = true;
  return c;
}

// Builds a string from byte values. Unlike a plain literal turned into a string, it keeps embedded
// zeros, and it accepts values from 0x80 up without escapes.
std::string B(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The declared length and the room in the fixed part of a row are separate numbers. Boolean
// declares 1 byte but takes 0, as its value travels in a flag of the encoded value. Text(100)
// declares 200 bytes, two per character, and takes no fixed room. A Decimal needs 17: a sign byte
// and 16 bytes of digits.
TEST(LayoutOfTest, DeclaresEachKindAsJetDoes) {
  struct Case {
    ColumnSpec column;
    uint8_t type_code;
    bool fixed;
    bool long_value;
    uint16_t declared_length;
    uint16_t fixed_size;
  };
  // In the calculated rows the wrapper adds to the plain size: a Long Integer has 4 + 23 = 27
  // bytes and Text(10) has 20 + 23 = 43. Both stop being fixed, even the number.
  const Case cases[] = {
      {Col(ColumnKind::kBoolean), 0x01, true, false, 1, 0},
      {Col(ColumnKind::kByte), 0x02, true, false, 1, 1},
      {Col(ColumnKind::kInteger), 0x03, true, false, 2, 2},
      {Col(ColumnKind::kLongInteger), 0x04, true, false, 4, 4},
      {Col(ColumnKind::kCurrency), 0x05, true, false, 8, 8},
      {Col(ColumnKind::kSingle), 0x06, true, false, 4, 4},
      {Col(ColumnKind::kDouble), 0x07, true, false, 8, 8},
      {Col(ColumnKind::kDateTime), 0x08, true, false, 8, 8},
      {Col(ColumnKind::kText, 100), 0x0a, false, false, 200, 0},
      {Col(ColumnKind::kOle), 0x0b, false, true, 0, 0},
      {Col(ColumnKind::kMemo), 0x0c, false, true, 0, 0},
      {Col(ColumnKind::kGuid), 0x0f, true, false, 16, 16},
      {Col(ColumnKind::kDecimal, 0, 28, 6), 0x10, true, false, 17, 17},
      {Col(ColumnKind::kBigInt), 0x13, true, false, 8, 8},
      {Col(ColumnKind::kComplex), 0x12, true, false, 4, 4},
      // Calculated fields: variable length, 23 wrapper bytes around the value.
      {Calculated(ColumnKind::kLongInteger), 0x04, false, false, 27, 0},
      {Calculated(ColumnKind::kText, 10), 0x0a, false, false, 43, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.column.kind)));
    const ColumnLayout layout = LayoutOf(c.column);
    EXPECT_EQ(layout.type_code, c.type_code);
    EXPECT_EQ(layout.fixed, c.fixed);
    EXPECT_EQ(layout.long_value, c.long_value);
    EXPECT_EQ(layout.declared_length, c.declared_length);
    EXPECT_EQ(layout.fixed_size, c.fixed_size);
  }
}

// Pins the limits from both sides where they matter: Text holds 1 to 255 characters, precision
// runs from 1 to 28, and scale from 0 up to the precision, so Decimal(5, 6) is refused.
TEST(LayoutOfTest, RejectsSizesOutOfRange) {
  EXPECT_THROW(LayoutOf(Col(ColumnKind::kText, 0)), std::runtime_error);
  EXPECT_THROW(LayoutOf(Col(ColumnKind::kText, 256)), std::runtime_error);
  EXPECT_NO_THROW(LayoutOf(Col(ColumnKind::kText, 255)));
  EXPECT_THROW(LayoutOf(Col(ColumnKind::kDecimal, 0, 29, 0)), std::runtime_error);
  EXPECT_THROW(LayoutOf(Col(ColumnKind::kDecimal, 0, 0, 0)), std::runtime_error);
  EXPECT_THROW(LayoutOf(Col(ColumnKind::kDecimal, 0, 5, 6)), std::runtime_error);
  EXPECT_THROW(LayoutOf(Col(ColumnKind::kDecimal, 0, 5, -1)), std::runtime_error);
  // These four kinds cannot be calculated columns at all.
  for (const ColumnKind kind :
       {ColumnKind::kBoolean, ColumnKind::kMemo, ColumnKind::kOle, ColumnKind::kComplex}) {
    SCOPED_TRACE(std::string(KindName(kind)));
    EXPECT_THROW(LayoutOf(Calculated(kind)), std::runtime_error);
  }
}

// A column, a JSON value and the expected outcome. `bytes` holds the stored bytes in the test of
// accepted values, but a fragment of the error message in the test of rejected ones.
struct ValueCase {
  ColumnSpec column;
  json value;
  std::string bytes;
};

// Currency is stored as a 64-bit count of ten-thousandths: "1.5" is 15000, or 0x3a98, hence 98 3a
// first, and -0.0001 is -1, all ff. A GUID has its first three groups byte-reversed and the
// remaining eight bytes in reading order, with or without braces. Whole numbers may arrive as
// floating point, so 3.0 fits an Integer.
TEST(EncodeValueTest, StoresValuesLittleEndian) {
  // Compressed text is ff fe and one byte per character, used only when shorter: "abcd" takes 6
  // bytes instead of 8, while "ab" would take 4 either way and stays at two bytes per character.
  // Decimal -1.23 with scale 2 stores 123, or 0x7b, in the last word; 4294967296 is 2 to the 32nd,
  // so it sets the word before the last to 1. The calculated number adds up to 16 + 4 + 4 + 3 = 27
  // bytes.
  const ValueCase cases[] = {
      {Col(ColumnKind::kByte), 255, B({0xff})},
      {Col(ColumnKind::kInteger), -2, B({0xfe, 0xff})},
      {Col(ColumnKind::kInteger), 3.0, B({0x03, 0x00})},
      {Col(ColumnKind::kLongInteger), 0x12345678, B({0x78, 0x56, 0x34, 0x12})},
      {Col(ColumnKind::kSingle), 1.0, B({0, 0, 0x80, 0x3f})},
      {Col(ColumnKind::kDouble), -2.0, B({0, 0, 0, 0, 0, 0, 0, 0xc0})},
      {Col(ColumnKind::kCurrency), "1.5", B({0x98, 0x3a, 0, 0, 0, 0, 0, 0})},
      {Col(ColumnKind::kCurrency), -0.0001, B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
      {Col(ColumnKind::kCurrency), "-922337203685477.5808", B({0, 0, 0, 0, 0, 0, 0, 0x80})},
      // 1.5 days after 1899-12-30.
      {Col(ColumnKind::kDateTime), "1899-12-31T12:00:00", B({0, 0, 0, 0, 0, 0, 0xf8, 0x3f})},
      {Col(ColumnKind::kGuid), "{00112233-4455-6677-8899-AABBCCDDEEFF}",
       B({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee,
          0xff})},
      {Col(ColumnKind::kGuid), "00112233-4455-6677-8899-aabbccddeeff",
       B({0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee,
          0xff})},
      // Sign byte, then four 32-bit little-endian words, most significant first.
      {Col(ColumnKind::kDecimal, 0, 18, 2), "-1.23",
       B({0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x7b, 0, 0, 0})},
      {Col(ColumnKind::kDecimal, 0, 28, 0), "4294967296",
       B({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
      {Col(ColumnKind::kText), "abcd",
       "\xff\xfe"
       "abcd"},
      {Col(ColumnKind::kText), "", ""},
      {Col(ColumnKind::kOle), "AAEC/w==", B({0, 1, 2, 0xff})},
      {Col(ColumnKind::kOle), "", ""},
      {Col(ColumnKind::kMemo), "memo text",
       "\xff\xfe"
       "memo text"},
      {Col(ColumnKind::kBigInt), 42, B({0x2a, 0, 0, 0, 0, 0, 0, 0})},
      {Col(ColumnKind::kBigInt), -2, B({0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff})},
      {Col(ColumnKind::kBigInt), 9223372036854775807LL,
       B({0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f})},
      {Col(ColumnKind::kComplex), 7, B({7, 0, 0, 0})},
      // 16 bytes, the value's length, the value, 3 bytes.
      {Calculated(ColumnKind::kLongInteger), 12,
       B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0})},
      {Calculated(ColumnKind::kText), "ab",  // not shorter compressed: UCS-2
       B({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 'a', 0, 'b', 0, 0, 0, 0})},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.column.kind)) + " " +
                 c.value.dump(-1, ' ', false, json::error_handler_t::replace));
    const EncodedValue v = EncodeValue(c.column, c.value);
    EXPECT_FALSE(v.is_null);
    EXPECT_EQ(v.bytes, c.bytes);
  }
}

// The limit is 1024 characters. At that length the memo takes 2 + 1024 = 1026 bytes; one more
// character and it is stored at two bytes each, 2 * 1025 = 2050, with no ff fe in front.
TEST(EncodeValueTest, LongMemosAreNotCompressed) {
  const EncodedValue short_memo = EncodeValue(Col(ColumnKind::kMemo), std::string(1024, 'x'));
  EXPECT_EQ(short_memo.bytes.size(), 1026u);
  const EncodedValue long_memo = EncodeValue(Col(ColumnKind::kMemo), std::string(1025, 'x'));
  EXPECT_EQ(long_memo.bytes.size(), 2050u);
}

TEST(EncodeValueTest, NullsAndYesNo) {
  const EncodedValue null_long = EncodeValue(Col(ColumnKind::kLongInteger), nullptr);
  EXPECT_TRUE(null_long.is_null);
  // A null in a fixed column still yields zero bytes of the column's full width, so it fills its
  // place in the row.
  EXPECT_EQ(null_long.bytes, std::string(4, '\0'));
  EXPECT_TRUE(EncodeValue(Col(ColumnKind::kText), nullptr).is_null);
  EXPECT_TRUE(EncodeValue(Col(ColumnKind::kBoolean), true).boolean);
  EXPECT_FALSE(EncodeValue(Col(ColumnKind::kBoolean), false).boolean);
  // Yes/No has no null state and takes only JSON true or false; the number 1 is not converted.
  EXPECT_THROW(EncodeValue(Col(ColumnKind::kBoolean), nullptr), std::runtime_error);
  EXPECT_THROW(EncodeValue(Col(ColumnKind::kBoolean), 1), std::runtime_error);
}

// Many cases sit one step past a limit: 32768 for Integer, 2147483648 for Long Integer. The
// largest unsigned 64-bit number must be refused and not wrap round to -1. Currency
// "922337203685477.5808" scales to 2 to the 63rd, one too many, although its negative is accepted
// above.
TEST(EncodeValueTest, RejectsValuesThatDoNotFit) {
  // Decimal(3, 1) leaves two digits before the point, so "100" does not fit, and "1.25" has a
  // decimal place too many. Numbers given as strings are refused for Byte and Double, while
  // Currency and Decimal read them. Base64 needs groups of four with padding only at the end,
  // which "AAE" and "AA=A" break in different ways.
  const ValueCase cases[] = {
      {Col(ColumnKind::kByte), -1, "out of range for Byte"},
      {Col(ColumnKind::kByte), 1.5, "not a whole number"},
      {Col(ColumnKind::kByte), "1", "expected a whole number"},
      {Col(ColumnKind::kInteger), 32768, "out of range for Integer"},
      {Col(ColumnKind::kLongInteger), 2147483648LL, "out of range for Long Integer"},
      {Col(ColumnKind::kLongInteger), 18446744073709551615ULL, "out of range"},
      {Col(ColumnKind::kBigInt), 9223372036854775808ULL, "out of range for Large Number"},
      {Col(ColumnKind::kBigInt), 1.5, "not a whole number"},
      {Col(ColumnKind::kComplex), -1, "out of range for Complex"},
      {Col(ColumnKind::kSingle), 1e39, "out of range for Single"},
      {Col(ColumnKind::kDouble), "1.0", "expected a number"},
      {Col(ColumnKind::kCurrency), "922337203685477.5808", "out of range"},
      {Col(ColumnKind::kCurrency), 0.00001, "decimal places"},
      {Col(ColumnKind::kDecimal, 0, 3, 1), "100", "Decimal(3, 1)"},
      {Col(ColumnKind::kDecimal, 0, 3, 1), "1.25", "decimal places"},
      {Col(ColumnKind::kDateTime), "2021-13-01T00:00:00", "not a date"},
      {Col(ColumnKind::kDateTime), 44000, "expected a string"},
      {Col(ColumnKind::kText, 2), "abc", "longer than Text(2)"},
      {Col(ColumnKind::kText, 2), "\xff", "invalid UTF-8"},
      {Col(ColumnKind::kGuid), "{00112233-4455-6677-8899-AABBCCDDEEFG}", "not a GUID"},
      {Col(ColumnKind::kOle), "AAE", "padding"},
      {Col(ColumnKind::kOle), "AA=A", "invalid base64"},
  };
  for (const ValueCase& c : cases) {
    // One value is invalid UTF-8, on which dump would throw by default; the replace handler lets
    // the trace be built.
    SCOPED_TRACE(std::string(KindName(c.column.kind)) + " " +
                 c.value.dump(-1, ' ', false, json::error_handler_t::replace));
    // Written out instead of EXPECT_THROW so that the message can be examined. An exception not
    // derived from std::runtime_error escapes this handler and fails the test.
    try {
      EncodeValue(c.column, c.value);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.bytes), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace mdbgen
