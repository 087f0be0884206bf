// Access-like text order, built on ICU collation.
//
// Text compares case-insensitively and accent-sensitively (ICU secondary
// strength); hyphens and apostrophes are ignored, as Windows word sort does,
// so "co-op" sorts with "coop" and "o'neil" with "oneil". The database's sort
// order (a Windows LCID stored in the file header) picks the rules:
//   1033 (General) and other non-CJK LCIDs: ICU's rules for the language, with
//     CJK ideographs in code-point order as Windows sorts them (ICU itself
//     orders them by radical and stroke);
//   2052 (Chinese PRC): ICU "zh", i.e. ideographs by pinyin;
//   other CJK LCIDs: ICU's rules for the language (stroke, Japanese, Korean).
// An LCID that ICU does not know falls back to General.
//
// Under every sort order the scripts come in Access's order, whatever the
// language's own tailoring says: spaces < punctuation and symbols < digits <
// Latin < Greek < Cyrillic < Hebrew < Arabic < Thai < kana (hiragana, katakana
// and half-width katakana equal) < Bopomofo < Hangul < ideographs.
//
// A Collation reuses internal buffers and is not safe for concurrent use.

#ifndef KTVCAT_CONVERSION_QUERY_COLLATION_H_
#define KTVCAT_CONVERSION_QUERY_COLLATION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace ktvcat {

class Collation {
 public:
  // Text longer than this many UTF-16 units sorts by its first ones only (Memo).
  static constexpr size_t kMemoSortUnits = 255;

  // The order of a database whose sort order is `lcid`. Throws ConversionError
  // when ICU cannot open even the root rules.
  explicit Collation(uint32_t lcid);
  ~Collation();
  Collation(const Collation&) = delete;
  Collation& operator=(const Collation&) = delete;

  // The sort order it was made for; Collation(lcid()) orders the same way
  // (a second one for another thread).
  uint32_t lcid() const { return lcid_; }
  // The ICU locale whose rules are used ("" for root/General, "zh", ...).
  const std::string& locale() const { return locale_; }
  // True when CJK ideographs are put in code-point order.
  bool ideographs_by_code_point() const { return ideographs_by_code_point_; }

  // Appends the sort key of the UTF-8 text `text`, considering at most its
  // first `max_units` UTF-16 units. The appended bytes end with one 0 byte and
  // hold no other, so keys of several texts can be concatenated and still
  // compare field by field with memcmp. Invalid UTF-8 sorts as U+FFFD.
  void AppendSortKey(std::string_view text, std::string* key,
                     size_t max_units = static_cast<size_t>(-1)) const;

  // <0, 0 or >0 as `a` sorts before, with or after `b`.
  int Compare(std::string_view a, std::string_view b) const;

 private:
  // Converts `text` to the UTF-16 that is handed to ICU: hyphens and
  // apostrophes removed, ideographs replaced by their code-point stand-ins.
  void Prepare(std::string_view text, size_t max_units) const;

  struct CollatorCloser {
    void operator()(UCollator* collator) const;
  };
  std::unique_ptr<UCollator, CollatorCloser> collator_;
  uint32_t lcid_ = 0;
  std::string locale_;
  bool ideographs_by_code_point_ = false;
  mutable std::u16string units_;
  mutable std::vector<uint8_t> key_buffer_;
  mutable std::string compare_a_;
  mutable std::string compare_b_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_COLLATION_H_
