// The weight of every ideograph under Access's Chinese sort orders, worked
// out at build time from the committed data (data/han-order), for
// embed_sort_tables to compile into the program.
//
// An entry is packed as src/conversion/query/han_order.h reads it:
// (form << 16) | weight, form being an IdeographForm.

#ifndef KTVCAT_TOOLS_SORT_TABLES_IDEOGRAPH_WEIGHTS_H_
#define KTVCAT_TOOLS_SORT_TABLES_IDEOGRAPH_WEIGHTS_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ktvcat::tools {

// Chinese PRC (2052). `rank_of[c]` is the pinned pinyin rank of code point c
// (0: not an ideograph); `measured` is Access's weight of the ideographs seen
// in real files. Measured ideographs keep their weight. The others are merged
// in: the measured ideographs whose ranks rise with their weights (the longest
// such run) are the anchors, and each other ideograph of U+4E00-9FA5 takes, in
// rank order, the next weight between the anchors around it that no measured
// ideograph holds (low byte 0x03-0xFF, below kTopWeight); when the gap is full
// it comes right after the last weight given, ordered by rank. Every other
// ranked ideograph (Extension A and B, the compatibility block, U+9FA6 on)
// comes right after the URO ideograph before it by rank, or ties with the
// one of the same rank. Fails (std::runtime_error) on a measured code point
// that is not ranked or a weight that is not a valid one.
std::vector<uint32_t> ChinesePrcEntries(const std::vector<uint32_t>& rank_of,
                                        const std::map<uint32_t, uint32_t>& measured);

// Chinese Taiwan (1028). `big5_order` lists the ideographs in Big5 code order
// (each once); they weigh 0x8103, 0x8104, ... (low byte 0x03-0xFF). Every
// other ideograph that `rank_of` knows comes after every Big5 ideograph and
// every other character, by code point.
std::vector<uint32_t> ChineseTaiwanEntries(const std::vector<uint32_t>& rank_of,
                                           const std::vector<uint32_t>& big5_order);

// The first weight past Access's Chinese PRC weights (above the highest seen).
constexpr uint32_t kTopWeight = 0xD500;
// The lowest weight and the lowest low byte of a weight.
constexpr uint32_t kFirstWeight = 0x8103;
constexpr uint32_t kFirstLowByte = 0x03;

}  // namespace ktvcat::tools

#endif  // KTVCAT_TOOLS_SORT_TABLES_IDEOGRAPH_WEIGHTS_H_
