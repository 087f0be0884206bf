// The per-character codes that Access writes into a text index under its
// "General" sort orders, as data compiled into the program.
//
// The tables come from data/access-order/ (see its README): for every UTF-16
// code unit, how Access encodes it in an index key. The build turns the text
// files into the arrays behind these functions (tools/sort_tables), checking
// every line, so a table here is always complete: 65536 entries for the two
// Jet 4 / ACE tables, 256 plus a mapping of a few higher units for Access 97.
// access_text_key.h assembles keys from them.

#ifndef KTVCAT_CONVERSION_QUERY_INDEX_CODES_H_
#define KTVCAT_CONVERSION_QUERY_INDEX_CODES_H_

#include <cstdint>
#include <span>

namespace ktvcat {

// How a code unit takes part in a key.
enum class IndexCodeKind : uint8_t {
  kIgnored = 0,           // leaves no trace
  kSimple = 1,            // inline bytes only
  kInternational = 2,     // inline bytes, plus extra bytes (accent, width) after the text
  kUnprintable = 3,       // no inline bytes: recorded after the text with its position
  kUnprintableExt = 4,    // adds its one byte to the last extra byte written
  kInternationalExt = 5,  // inline bytes, optional extra bytes and a two-bit flag (kana)
  kSignificant = 6,       // Access 97: inline bytes that count as a character for extras
  kSurrogate = 7,         // U+D800..U+DFFF: codes computed from the unit (not in the tables)
};

// One unit's entry, packed in 32 bits: kind (3 bits), flag (1 bit: the
// international-ext flag is "1"), inline length (4 bits), extra length (2
// bits) and the offset of its bytes in the table's pool (22 bits). The pool
// holds the inline bytes, then the extra bytes (for kUnprintable its code,
// for kUnprintableExt its one modifier byte).
struct IndexCode {
  uint32_t packed = 0;

  IndexCodeKind kind() const { return static_cast<IndexCodeKind>(packed & 0x7); }
  bool flag_one() const { return (packed >> 3) & 1; }
  uint32_t inline_length() const { return (packed >> 4) & 0xF; }
  uint32_t extra_length() const { return (packed >> 8) & 0x3; }
  uint32_t offset() const { return packed >> 10; }

  static constexpr uint32_t Pack(IndexCodeKind kind, bool flag_one, uint32_t inline_length,
                                 uint32_t extra_length, uint32_t offset) {
    return static_cast<uint32_t>(kind) | (flag_one ? 8u : 0u) | (inline_length << 4) |
           (extra_length << 8) | (offset << 10);
  }
};

// A complete table: an entry per code unit and the bytes the entries point into.
struct IndexCodeTable {
  std::span<const uint32_t> codes;
  std::span<const uint8_t> pool;

  IndexCode operator[](char16_t unit) const { return IndexCode{codes[unit]}; }
  // The unit's inline bytes; its extra bytes follow them.
  const uint8_t* BytesOf(IndexCode code) const { return pool.data() + code.offset(); }
};

// General, sort order version 0: Access 2000 to 2007, every Jet 4 .mdb.
const IndexCodeTable& LegacyGeneralCodes();
// General, sort order version 1: Access 2010 and later (.accdb).
const IndexCodeTable& General2010Codes();
// General of Access 97 (Jet 3): 256 entries for the single-byte range.
const IndexCodeTable& Access97GeneralCodes();
// Access 97: the single-byte unit that a unit above U+00FF counts as (0 when
// it has none and is ignored).
uint8_t Access97Mapping(char16_t unit);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_INDEX_CODES_H_
