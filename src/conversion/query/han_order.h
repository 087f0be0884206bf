// The order of the CJK ideographs under Chinese PRC (2052): by pinyin, frozen
// in the program so that the same source sorts the same on every machine,
// whatever ICU it has; and the weights of the ideographs in Access's keys
// under Chinese PRC and Chinese Taiwan (1028).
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

// How an ideograph is weighed in an index key under Access's Chinese sort
// orders.
enum class IdeographForm : uint8_t {
  kNone = 0,         // not an ideograph: the General code applies
  kWeight = 1,       // the two bytes of its weight
  kAfterWeight = 2,  // the two bytes of a weight, 0xFF 0xFF, then its order
  kAfterAll = 3,     // 0xFF 0xFF, then its order
};

struct IdeographWeight {
  IdeographForm form = IdeographForm::kNone;
  uint16_t weight = 0;
};

// Chinese PRC (2052): Access's own weight for the ideographs measured in real
// files (data/han-order/access-2052-weights.tsv); every other ranked
// ideograph placed among them by its pinyin rank (HanRank, its order):
// between its measured neighbours on a weight that none of them holds, or,
// where the gap is full, right after the weight before it.
IdeographWeight ChinesePrcWeight(char32_t code_point);

// Chinese Taiwan (1028): the ideographs of Big5 by their Big5 code (weights
// 0x8103, 0x8104, ... in code order, data/han-order/big5_ideographs.txt);
// every other ranked ideograph after them and every other character, its
// order being its code point.
IdeographWeight ChineseTaiwanWeight(char32_t code_point);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_HAN_ORDER_H_
