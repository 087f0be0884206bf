// The order of the CJK ideographs under Chinese PRC (2052): by pinyin, frozen
// in the program so that the same source sorts the same on every machine,
// whatever ICU it has.
//
// The ranks come from data/han-order/ (see its README): a list of the
// ideographs of the BMP and of Extensions A and B in the order of one named
// ICU/CLDR version's "zh" collation, written once by
// tools/sort_tables/generate_han_order and compiled into the program.

#ifndef KTVCAT_CONVERSION_QUERY_HAN_ORDER_H_
#define KTVCAT_CONVERSION_QUERY_HAN_ORDER_H_

#include <cstdint>

namespace ktvcat {

// The 1-based rank of `code_point` among the ranked ideographs (ideographs
// that the collation does not tell apart share a rank); 0 for every other
// code point.
uint32_t HanRank(char32_t code_point);

// The highest rank.
uint32_t HanRankCount();

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_HAN_ORDER_H_
