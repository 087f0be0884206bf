// Sort keys of text built the way Access builds the keys of a text index
// under its "General" sort orders, from the codes of index_codes.h.
//
// A key of the Jet 4 / ACE layout (legacy General and Access 2010 General):
// the inline bytes of every character, the end-of-text byte 0x01, then, when
// there are any, the extra bytes of accents and widths (a 0x02 placeholder for
// each character without one, trailing placeholders dropped), the kana flags
// and the removed characters ("unprintable": '-', '\'', control characters,
// ...) each with its position; the key ends with 0x00. Access 97's layout is
// the inline bytes followed by the accents as 4-bit codes. Trailing spaces are
// not part of a key, and neither is anything after the first 255 units.
// Comparing two keys byte by byte gives Access's order, ties included:
// "coop" < "co-op" (the hyphen is recorded after the text), "abc" = "ABC",
// "abc " = "abc".
//
// Units above U+FFFF arrive as surrogate pairs and each unit is weighed on its
// own, as Access does. Under Chinese PRC and Chinese Taiwan every other
// character keeps its legacy General code and the ideographs weigh as
// han_order.h says: Access's own two-byte weights (Chinese PRC: those measured
// in real files, the others merged in by pinyin; Chinese Taiwan: by Big5
// code), each ideograph one character without extra bytes.
//
// A key is prefix-free (no key is a proper prefix of another), so keys of
// several values can be concatenated and still compare value by value. The
// one exception is Access's own: under the legacy table the high surrogates
// U+D8FE, U+D9FE, U+DAFE and U+DBFE weigh with a 0x00 byte.
//
// An AccessTextKey reuses internal buffers and is not safe for concurrent use.

#ifndef KTVCAT_CONVERSION_QUERY_ACCESS_TEXT_KEY_H_
#define KTVCAT_CONVERSION_QUERY_ACCESS_TEXT_KEY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/query/index_codes.h"

namespace ktvcat {

// Which of Access's General tables a key is built from.
enum class GeneralTable {
  kLegacy,      // sort order version 0: Access 2000-2007, every Jet 4 .mdb
  kAccess2010,  // sort order version 1: Access 2010 and later
  kAccess97,    // Jet 3
};

// How the ideographs are weighed.
enum class IdeographOrder {
  kGeneral,        // by the General table
  kChinesePrc,     // 2052: ChinesePrcWeight of han_order.h
  kChineseTaiwan,  // 1028: ChineseTaiwanWeight of han_order.h
};

class AccessTextKey {
 public:
  // Units of a value that take part in its key (Access indexes the first 255).
  static constexpr size_t kIndexedUnits = 255;

  // Keys from `table`, the ideographs weighed by `ideographs` (the Chinese
  // orders are built on the legacy table: `table` should then be kLegacy).
  explicit AccessTextKey(GeneralTable table, IdeographOrder ideographs = IdeographOrder::kGeneral);

  GeneralTable table() const { return table_; }
  IdeographOrder ideographs() const { return ideographs_; }

  // Appends the key of the UTF-16 text `units`, cut to its first `max_units`
  // units (Access's index keys hold 255), to `*key`. Every input has a key,
  // including unpaired surrogates, U+FFFF and text that is only ignorable
  // characters (the key of "" then).
  void Append(std::u16string_view units, std::string* key, size_t max_units = kIndexedUnits) const;

 private:
  void AppendJet4(std::u16string_view units, std::string* key) const;
  // Appends the key bytes of the ideograph at units[*i] (advancing *i past a
  // surrogate pair) and returns true; false when it is none.
  bool AppendIdeograph(std::u16string_view units, size_t* i, std::string* key) const;
  void AppendAccess97(std::u16string_view units, std::string* key) const;
  void AddExtra(int position, const uint8_t* bytes, size_t length) const;
  void AddModifier(int position, uint8_t modifier) const;
  void AddUnprintable(int position, const uint8_t* bytes, size_t length) const;
  void FillPlaceholders(int position) const;

  GeneralTable table_;
  IdeographOrder ideographs_;
  const IndexCodeTable* codes_;
  // State of the key being built.
  mutable std::vector<uint8_t> extra_;
  mutable std::vector<uint8_t> unprintable_;
  mutable std::vector<uint8_t> kana_flags_;
  mutable std::vector<uint8_t> accent_codes_;  // Access 97's 4-bit codes
  mutable bool extra_started_ = false;
  mutable int extra_characters_ = 0;
  mutable int unprintable_prefix_ = 0;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_ACCESS_TEXT_KEY_H_
