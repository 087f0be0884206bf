/*
 * Turns a column specification into its Jet 4 declaration, and a JSON value into the bytes stored
 * for it. LayoutOf and EncodeValue each run a plain step that switches on the column kind, then
 * adjust the result for calculated columns, which are stored as variable-length data with extra
 * bytes around the value. The two have to agree on sizes: a NULL is filled with as many zero bytes
 * as LayoutOf reports for the fixed area. Size, precision and scale are checked in LayoutOf, not
 * while a non-null value is encoded, so a column should pass through LayoutOf first.
 */
#include "mdbgen/column_codec.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "conversion/base/ole_date.h"
#include "mdbgen/exact_decimal.h"
#include "mdbgen/jet4_format.h"
#include "mdbgen/jet4_text.h"

namespace mdbgen {
namespace {

// Being noreturn lets a function such as PlainLayoutOf end in this call without returning a value.
[[noreturn]] void Reject(const std::string& why) { throw std::runtime_error(why); }

// A value as JSON text for messages (invalid UTF-8 shown replaced, not thrown).
std::string Shown(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Copies the object's bytes as they lie in memory, so T must be trivially copyable and its width
// is the stored width. Callers therefore cast first: 258 as an int16_t gives the two bytes 02 01.
template <typename T>
std::string LittleEndian(T value) {
  std::string out(sizeof(T), '\0');
  std::memcpy(out.data(), &value, sizeof(T));  // the build targets little-endian machines
  return out;
}

// Accepts JSON integers and also floats without a fraction, so 3.0 is read as 3 while 3.5 is
// refused. Both bounds are inclusive, and high must not be negative because it is cast to uint64_t
// below.
int64_t IntegerIn(const nlohmann::json& value, int64_t low, int64_t high, std::string_view kind) {
  int64_t v = 0;
  // This test has to come first, since is_number_integer() is true for unsigned values as well.
  // Comparing before the cast matters: 2^63 or more would turn negative as an int64_t and could
  // pass the final range check.
  if (value.is_number_unsigned()) {
    const auto u = value.get<uint64_t>();
    if (u > static_cast<uint64_t>(high)) {
      Reject(Shown(value) + " is out of range for " + std::string(kind));
    }
    v = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    v = value.get<int64_t>();
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d != std::floor(d) || d < static_cast<double>(low) || d > static_cast<double>(high)) {
      Reject(Shown(value) + " is not a whole number in the range of " + std::string(kind));
    }
    v = static_cast<int64_t>(d);
  } else {
    Reject("expected a whole number, got " + Shown(value));
  }
  // Signed values reach this point unchecked, and unsigned ones have been compared with high only.
  if (v < low || v > high) {
    Reject(Shown(value) + " is out of range for " + std::string(kind) + " (" + std::to_string(low) +
           " to " + std::to_string(high) + ")");
  }
  return v;
}

double NumberOf(const nlohmann::json& value) {
  if (!value.is_number()) Reject("expected a number, got " + Shown(value));
  return value.get<double>();
}

// The reference points into the JSON value, so it is valid only while that value lives unchanged.
const std::string& StringOf(const nlohmann::json& value) {
  if (!value.is_string()) Reject("expected a string, got " + Shown(value));
  return value.get_ref<const std::string&>();
}

// Shifts six bits per character into the buffer and emits a byte as soon as eight are waiting.
// "TWFu" gives the three bytes of "Man"; "TQ==" gives "M", and the four bits left over are
// dropped. Empty text gives no bytes, and spaces or line breaks are refused because they are not
// in the alphabet.
std::string Base64Decode(const std::string& text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    const size_t index = kAlphabet.find(c);
    // Data after a '=' is refused here, which keeps padding at the end of the text.
    if (index == std::string_view::npos || padding > 0) {
      Reject("invalid base64 at character " + std::to_string(i + 1));
    }
    // Old bits fall off the top of the buffer without harm: at most six are pending before the
    // shift, so at most twelve matter after it.
    buffer = (buffer << 6) | static_cast<uint32_t>(index);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  if (padding > 2 || text.size() % 4 != 0) {
    Reject("invalid base64 padding (the length must be a multiple of 4)");
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "{00112233-4455-6677-8899-AABBCCDDEEFF}": the first three groups are stored
// little-endian, the last two as written (the Windows GUID layout).
std::string GuidBytes(const std::string& text) {
  std::string_view t = text;
  // The braces are optional but must come as a pair.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
  if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') {
    Reject("\"" + text + "\" is not a GUID like {00112233-4455-6677-8899-AABBCCDDEEFF}");
  }
  std::string hex;
  for (char c : t) {
    if (c == '-') continue;
    if (HexValue(c) < 0) Reject("\"" + text + "\" is not a GUID");
    hex.push_back(c);
  }
  std::string bytes(16, '\0');
  for (int i = 0; i < 16; ++i) {
    bytes[i] = static_cast<char>(HexValue(hex[2 * i]) * 16 + HexValue(hex[2 * i + 1]));
  }
  // The groups of four, two and two bytes are reversed in place, so 00112233-4455-6677 is stored
  // as 33 22 11 00 55 44 77 66.
  std::swap(bytes[0], bytes[3]);
  std::swap(bytes[1], bytes[2]);
  std::swap(bytes[4], bytes[5]);
  std::swap(bytes[6], bytes[7]);
  return bytes;
}

// 10^38 is the largest power that fits in 128 bits; the precision limit of 28 in PlainLayoutOf
// keeps Decimal columns well below it.
unsigned __int128 PowerOfTen(int n) {
  unsigned __int128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// Currency is a signed 64-bit count of ten-thousandths, so 1.5 is stored as 15000.
std::string CurrencyBytes(const nlohmann::json& value) {
  const ExactDecimal d = ExactDecimalFromJson(value);
  // Two's complement reaches one step further below zero, so a magnitude of 2^63 is allowed only
  // for a negative value.
  const unsigned __int128 limit = d.negative ? (static_cast<unsigned __int128>(1) << 63)
                                             : (static_cast<unsigned __int128>(1) << 63) - 1;
  unsigned __int128 units = 0;
  try {
    units = ScaledDigits(d, 4, limit);
  } catch (const std::runtime_error& e) {
    Reject(Shown(value) + " " + e.what() + " for Currency");
  }
  const auto magnitude = static_cast<uint64_t>(units);
  // Negating in unsigned arithmetic avoids signed overflow: 15000 becomes 2^64 - 15000, the bit
  // pattern of -15000, and 2^63 maps to itself, the pattern of the lowest int64_t.
  const uint64_t stored = d.negative ? ~magnitude + 1 : magnitude;
  return LittleEndian(stored);
}

// Sign byte (0x80 negative), then the 128-bit mantissa as four 32-bit
// little-endian words, most significant word first.
std::string DecimalBytes(const ColumnSpec& column, const nlohmann::json& value) {
  const ExactDecimal d = ExactDecimalFromJson(value);
  unsigned __int128 mantissa = 0;
  try {
    // The limit is the largest number with `precision` digits: precision 5 allows a mantissa up to
    // 99999, which at scale 2 stands for 999.99.
    mantissa = ScaledDigits(d, column.scale, PowerOfTen(column.precision) - 1);
  } catch (const std::runtime_error& e) {
    Reject(Shown(value) + " " + e.what() + " for Decimal(" + std::to_string(column.precision) +
           ", " + std::to_string(column.scale) + ")");
  }
  std::string out(17, '\0');
  out[0] = d.negative ? static_cast<char>(0x80) : '\0';
  for (int word = 0; word < 4; ++word) {
    // Word 0 takes the top 32 bits and word 3 the lowest. A mantissa of 12345 (0x3039) leaves the
    // first three words zero and puts 39 30 00 00 at offsets 13 to 16.
    const auto w = static_cast<uint32_t>(mantissa >> (32 * (3 - word)));
    std::memcpy(out.data() + 1 + 4 * word, &w, 4);
  }
  return out;
}

std::string DateBytes(const nlohmann::json& value) {
  const auto civil = ktvcat::ParseIsoDateTime(StringOf(value));
  if (!civil) Reject(Shown(value) + " is not a date of the form YYYY-MM-DDThh:mm:ss");
  return LittleEndian(ktvcat::OleDateFromCivil(*civil));
}

}  // namespace

// The views refer to string literals and stay valid for the whole run. KindFromName in
// description.cc accepts each of these kind names as a type, so keep the two lists in step.
std::string_view KindName(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::kBoolean:
      return "Yes/No";
    case ColumnKind::kByte:
      return "Byte";
    case ColumnKind::kInteger:
      return "Integer";
    case ColumnKind::kLongInteger:
      return "Long Integer";
    case ColumnKind::kSingle:
      return "Single";
    case ColumnKind::kDouble:
      return "Double";
    case ColumnKind::kCurrency:
      return "Currency";
    case ColumnKind::kDecimal:
      return "Decimal";
    case ColumnKind::kDateTime:
      return "Date/Time";
    case ColumnKind::kText:
      return "Text";
    case ColumnKind::kMemo:
      return "Memo";
    case ColumnKind::kOle:
      return "OLE Object";
    case ColumnKind::kGuid:
      return "Replication ID";
    case ColumnKind::kBigInt:
      return "Large Number";
    case ColumnKind::kComplex:
      return "Complex";
  }
  return "unknown";
}

namespace {

ColumnLayout PlainLayoutOf(const ColumnSpec& column) {
  // For these kinds the declared length and the space taken in the fixed area are the same number.
  auto fixed = [](uint8_t code, uint16_t size) {
    return ColumnLayout{code, true, false, size, size};
  };
  switch (column.kind) {
    case ColumnKind::kBoolean:
      // Declared with length 1 although it takes no bytes in the fixed area, so the `fixed` helper
      // does not suit it.
      return ColumnLayout{jet4::kTypeBoolean, true, false, 1, 0};
    case ColumnKind::kByte:
      return fixed(jet4::kTypeByte, 1);
    case ColumnKind::kInteger:
      return fixed(jet4::kTypeInteger, 2);
    case ColumnKind::kLongInteger:
      return fixed(jet4::kTypeLong, 4);
    case ColumnKind::kSingle:
      return fixed(jet4::kTypeSingle, 4);
    case ColumnKind::kDouble:
      return fixed(jet4::kTypeDouble, 8);
    case ColumnKind::kCurrency:
      return fixed(jet4::kTypeCurrency, 8);
    case ColumnKind::kBigInt:
      return fixed(jet4::kTypeBigInt, 8);
    case ColumnKind::kComplex:
      return fixed(jet4::kTypeComplex, 4);
    case ColumnKind::kDateTime:
      return fixed(jet4::kTypeDateTime, 8);
    case ColumnKind::kGuid:
      return fixed(jet4::kTypeGuid, 16);
    case ColumnKind::kDecimal:
      if (column.precision < 1 || column.precision > 28) {
        Reject("Decimal precision " + std::to_string(column.precision) + " is not in 1..28");
      }
      if (column.scale < 0 || column.scale > column.precision) {
        Reject("Decimal scale " + std::to_string(column.scale) + " is not in 0.." +
               std::to_string(column.precision));
      }
      return fixed(jet4::kTypeNumeric, 17);
    case ColumnKind::kText:
      if (column.size < 1 || column.size > 255) {
        Reject("Text size " + std::to_string(column.size) + " is not in 1..255");
      }
      // The declared length counts bytes, two for each UTF-16 unit: Text(50) declares 100 and
      // Text(255) declares 510.
      return ColumnLayout{jet4::kTypeText, false, false, static_cast<uint16_t>(column.size * 2), 0};
    case ColumnKind::kMemo:
      return ColumnLayout{jet4::kTypeMemo, false, true, 0, 0};
    case ColumnKind::kOle:
      return ColumnLayout{jet4::kTypeOle, false, true, 0, 0};
  }
  Reject("unknown column kind");
}

}  // namespace

// A calculated column keeps its type code but becomes variable-length, whatever its plain kind is.
// Long values, Yes/No and Complex are refused.
ColumnLayout LayoutOf(const ColumnSpec& column) {
  ColumnLayout layout = PlainLayoutOf(column);
  if (!column.calculated) return layout;
  if (layout.long_value || column.kind == ColumnKind::kBoolean ||
      column.kind == ColumnKind::kComplex) {
    Reject(std::string(KindName(column.kind)) + " cannot be a calculated field here");
  }
  // The value's own size comes from whichever field holds it: 4 from fixed_size for a Long
  // Integer, 100 from declared_length for Text(50). The extra bytes are added on top.
  const auto stored =
      static_cast<uint16_t>(layout.fixed ? layout.fixed_size : layout.declared_length);
  return ColumnLayout{layout.type_code, false, false,
                      static_cast<uint16_t>(stored + jet4::kCalculatedExtraBytes), 0};
}

namespace {

EncodedValue EncodePlainValue(const ColumnSpec& column, const nlohmann::json& value) {
  EncodedValue out;
  if (value.is_null()) {
    if (column.kind == ColumnKind::kBoolean) {
      Reject("a Yes/No column cannot hold NULL (use true or false)");
    }
    // Uses LayoutOf rather than the plain layout so that a calculated column, being variable, gets
    // no filler bytes. A plain Long Integer gets four zeros, and Text, Memo and OLE get none.
    out.bytes.assign(LayoutOf(column).fixed_size, '\0');
    return out;
  }
  out.is_null = false;
  switch (column.kind) {
    case ColumnKind::kBoolean:
      if (!value.is_boolean()) Reject("expected true or false, got " + Shown(value));
      // Only the flag is set and bytes stays empty, in line with the fixed_size of 0.
      out.boolean = value.get<bool>();
      break;
    case ColumnKind::kByte:
      out.bytes = LittleEndian(static_cast<uint8_t>(IntegerIn(value, 0, 255, "Byte")));
      break;
    case ColumnKind::kInteger:
      out.bytes = LittleEndian(static_cast<int16_t>(IntegerIn(value, -32768, 32767, "Integer")));
      break;
    case ColumnKind::kLongInteger:
      out.bytes = LittleEndian(
          static_cast<int32_t>(IntegerIn(value, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max(), "Long Integer")));
      break;
    case ColumnKind::kBigInt:
      out.bytes = LittleEndian(IntegerIn(value, std::numeric_limits<int64_t>::min(),
                                         std::numeric_limits<int64_t>::max(), "Large Number"));
      break;
    case ColumnKind::kComplex:
      out.bytes = LittleEndian(static_cast<int32_t>(
          IntegerIn(value, 0, std::numeric_limits<int32_t>::max(), "Complex")));
      break;
    case ColumnKind::kSingle: {
      const double d = NumberOf(value);
      // Checked while still a double, because converting a value beyond float's range is
      // undefined. Values inside the range are rounded to a nearby float.
      if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        Reject(Shown(value) + " is out of range for Single");
      }
      out.bytes = LittleEndian(static_cast<float>(d));
      break;
    }
    case ColumnKind::kDouble:
      out.bytes = LittleEndian(NumberOf(value));
      break;
    case ColumnKind::kCurrency:
      out.bytes = CurrencyBytes(value);
      break;
    case ColumnKind::kDecimal:
      out.bytes = DecimalBytes(column, value);
      break;
    case ColumnKind::kDateTime:
      out.bytes = DateBytes(value);
      break;
    case ColumnKind::kGuid:
      out.bytes = GuidBytes(StringOf(value));
      break;
    case ColumnKind::kText: {
      const std::u16string text = Utf8ToUtf16(StringOf(value));
      // The length is in UTF-16 units, so a character outside the Basic Multilingual Plane counts
      // as two.
      if (text.size() > static_cast<size_t>(column.size)) {
        Reject("text of " + std::to_string(text.size()) + " characters is longer than Text(" +
               std::to_string(column.size) + ")");
      }
      out.bytes = EncodeJet4Text(text, column.compressed_unicode);
      break;
    }
    case ColumnKind::kMemo: {
      const std::u16string text = Utf8ToUtf16(StringOf(value));
      // Access compresses memo values only up to 1024 characters.
      out.bytes = EncodeJet4Text(text, column.compressed_unicode && text.size() <= 1024);
      break;
    }
    case ColumnKind::kOle:
      out.bytes = Base64Decode(StringOf(value));
      break;
  }
  if (out.bytes.size() >= 0x3fffffff) Reject("value is larger than 1 GiB");
  return out;
}

}  // namespace

EncodedValue EncodeValue(const ColumnSpec& column, const nlohmann::json& value) {
  EncodedValue out = EncodePlainValue(column, value);
  if (column.calculated && !out.is_null) {
    std::string wrapped(out.bytes.size() + jet4::kCalculatedExtraBytes, '\0');
    const std::string length = LittleEndian(static_cast<uint32_t>(out.bytes.size()));
    // Each replace swaps in a run of equal length, so the buffer keeps its size and header bytes
    // not written here stay zero. The stored length is that of the value alone, for example 4 for
    // a Long Integer, without the extra bytes.
    wrapped.replace(jet4::kCalculatedLengthOffset, length.size(), length);
    wrapped.replace(jet4::kCalculatedDataOffset, out.bytes.size(), out.bytes);
    out.bytes = std::move(wrapped);
  }
  return out;
}

}  // namespace mdbgen
