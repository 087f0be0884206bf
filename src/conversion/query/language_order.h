// The order of the sort orders that are neither General, Chinese PRC nor
// Chinese Taiwan:
// the language's own rules, from the system's collation. The Linux build
// takes ICU's (language_order_icu.cc), an approximation of Access's order;
// the Windows build takes Windows' own (LCMapStringEx,
// language_order_windows.cc), which is the order Access itself follows
// there. CMake picks one of the two.
//
// Not safe for concurrent use (it reuses buffers); Collation makes one per
// thread.

#ifndef KTVCAT_CONVERSION_QUERY_LANGUAGE_ORDER_H_
#define KTVCAT_CONVERSION_QUERY_LANGUAGE_ORDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ktvcat {

class LanguageOrder {
 public:
  // The order of the language of `lcid`, or null when the system knows no
  // language for it. Throws ConversionError when the system knows the
  // language but its rules cannot be opened.
  static std::unique_ptr<LanguageOrder> ForLcid(uint32_t lcid);

  virtual ~LanguageOrder() = default;

  // The system's name of the locale whose rules are used (ICU "de_DE",
  // Windows "de-DE").
  virtual const std::string& locale() const = 0;

  // Appends the sort key of the UTF-16 text `units`: case-insensitive,
  // accent-sensitive, hyphens and apostrophes ignored, ending with a 0 byte
  // that no other byte of a key is, so that keys of several texts can be
  // concatenated and still compare field by field with memcmp. Never throws.
  virtual void AppendSortKey(std::u16string_view units, std::string* key) = 0;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_LANGUAGE_ORDER_H_
