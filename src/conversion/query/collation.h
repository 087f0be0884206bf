// The text order of a database: sort keys that order text as Access does
// under the file's sort order.
//
// The database's sort order (a Windows LCID and a version byte in the file
// header) picks how keys are built:
//   1033 (General), and every LCID that ICU does not know: Access's own index
//     keys (access_text_key.h) from the General table the file names: version
//     0 the legacy table (Access 2000-2007, every Jet 4 .mdb), version 1 and
//     later the Access 2010 table, a Jet 3 file Access 97's. Exact, ties and
//     all: "abc" = "ABC" = "abc ", "coop" < "co-op" < "cop".
//   2052 (Chinese PRC): Access's keys: the legacy General codes, and for each
//     ideograph its two-byte weight, Access's own where it was measured, the
//     others merged in by pinyin (han_order.h); the same on every machine.
//   1028 (Chinese Taiwan): the legacy General codes, the ideographs by Big5
//     code, those Big5 lacks after everything by code point (han_order.h).
//   other LCIDs: the language's rules from the system (language_order.h).
//     Linux: ICU's (an approximation), case-insensitive and accent-sensitive,
//     hyphens and apostrophes ignored, CJK ideographs in code-point order
//     except for Chinese, Japanese and Korean, and the scripts in Access's
//     order: spaces < punctuation and symbols < digits < Latin < Greek <
//     Cyrillic < Hebrew < Arabic < Thai < kana < Bopomofo < Hangul <
//     ideographs. Windows: Windows' own, as Access sorts there.
//
// A Collation reuses internal buffers and is not safe for concurrent use.

#ifndef KTVCAT_CONVERSION_QUERY_COLLATION_H_
#define KTVCAT_CONVERSION_QUERY_COLLATION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/query/access_text_key.h"
#include "conversion/query/language_order.h"

namespace ktvcat {

// A database's sort order as its header records it.
struct SortOrder {
  uint32_t lcid = 1033;
  // The byte after the LCID in a Jet 4 or later header: 0 for the legacy
  // General, 1 for Access 2010's.
  uint8_t version = 0;
  // Jet 3 (Access 97) file: its General is Access 97's.
  bool jet3 = false;
};

class Collation {
 public:
  // Text longer than this many UTF-16 units sorts by its first ones only (Memo).
  static constexpr size_t kMemoSortUnits = 255;

  // The order of a Jet 4 database whose sort order is `lcid`, version 0.
  explicit Collation(uint32_t lcid);
  // The order of a database whose header records `sort_order`. Throws
  // ConversionError when an ICU-backed LCID's rules cannot be opened.
  explicit Collation(SortOrder sort_order);
  ~Collation();
  Collation(const Collation&) = delete;
  Collation& operator=(const Collation&) = delete;

  // The sort order it was made for; Collation(sort_order()) orders the same
  // way (a second one for another thread).
  const SortOrder& sort_order() const { return sort_order_; }
  uint32_t lcid() const { return sort_order_.lcid; }
  // True when keys are Access's own index keys (General, Chinese PRC and
  // Chinese Taiwan); false when the system's rules for the language order the
  // text.
  bool exact() const { return access_keys_.has_value(); }
  // The system's locale whose rules are used ("" for Access's own keys).
  const std::string& locale() const;

  // Appends the sort key of the UTF-8 text `text`, considering at most its
  // first `max_units` UTF-16 units. Keys are prefix-free (see
  // access_text_key.h for Access's own exception), so keys of several texts
  // can be concatenated and still compare field by field with memcmp.
  // Invalid UTF-8 sorts as U+FFFD. Never throws for any text.
  void AppendSortKey(std::string_view text, std::string* key,
                     size_t max_units = static_cast<size_t>(-1)) const;

  // <0, 0 or >0 as `a` sorts before, with or after `b`.
  int Compare(std::string_view a, std::string_view b) const;

 private:
  SortOrder sort_order_;
  std::optional<AccessTextKey> access_keys_;
  std::unique_ptr<LanguageOrder> language_;
  mutable std::u16string units_;
  mutable std::string compare_a_;
  mutable std::string compare_b_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_COLLATION_H_
