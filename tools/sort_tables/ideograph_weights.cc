/*
 * Builds tables of packed entries indexed by code point, in which a code point without a rank
 * stays 0. For Chinese PRC, the measured weights are stored first, the ones that agree with the
 * ranks become anchors, and a single walk in rank order then fills the gaps between anchors. For
 * Chinese Taiwan, the position in the Big5 list alone decides the weight. Input that doesn't fit
 * the ranks throws, so no partial table is returned.
 */
#include "ideograph_weights.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "conversion/query/han_order.h"

namespace ktvcat::tools {
namespace {

// The 20 902 ideographs that Access's Chinese PRC weights run through densely.
constexpr uint32_t kFirstUro = 0x4E00;
constexpr uint32_t kLastUro = 0x9FA5;
// A base below every weight, for ideographs ranked before the first anchor.
constexpr uint32_t kBelowFirstWeight = kFirstWeight - 1;

bool IsUro(uint32_t code_point) { return code_point >= kFirstUro && code_point <= kLastUro; }

bool ValidWeight(uint32_t weight) {
  return weight >= kFirstWeight && weight < kTopWeight && (weight & 0xFF) >= kFirstLowByte;
}

// The weight must fit in 16 bits, or it would run into the form above it.
uint32_t Pack(IdeographForm form, uint32_t weight) {
  return static_cast<uint32_t>(form) << 16 | weight;
}

std::string CodePoint(uint32_t code_point) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", code_point);
  return buffer;
}

// The measured URO ideographs whose ranks rise with their weights: a longest
// strictly increasing run of ranks in weight order.
std::set<uint32_t> Anchors(const std::vector<uint32_t>& rank_of,
                           const std::map<uint32_t, uint32_t>& measured) {
  std::vector<std::pair<uint32_t, uint32_t>> by_weight;  // weight, code point
  for (const auto& [code_point, weight] : measured) {
    if (IsUro(code_point)) by_weight.emplace_back(weight, code_point);
  }
  std::sort(by_weight.begin(), by_weight.end());
  // tails[k]: the index of the smallest last rank of a run of length k + 1.
  std::vector<size_t> tails;
  std::vector<int> before(by_weight.size(), -1);
  const auto rank = [&](size_t i) { return rank_of[by_weight[i].second]; };
  for (size_t i = 0; i < by_weight.size(); ++i) {
    // The search finds the first tail whose rank is not below this one, so an equal rank replaces
    // a tail and never lengthens the run. Ranks 5, 9, 7, 8 in weight order leave tails 5, 7, 8,
    // and 9 is no anchor.
    const auto at = std::lower_bound(tails.begin(), tails.end(), rank(i),
                                     [&](size_t tail, uint32_t r) { return rank(tail) < r; });
    if (at != tails.begin()) before[i] = static_cast<int>(*(at - 1));
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::set<uint32_t> anchors;
  // Follows the links back from the end of the longest run; -1 ends the walk, at once if nothing
  // was measured.
  for (int i = tails.empty() ? -1 : static_cast<int>(tails.back()); i >= 0; i = before[i]) {
    anchors.insert(by_weight[i].second);
  }
  return anchors;
}

}  // namespace

std::vector<uint32_t> ChinesePrcEntries(const std::vector<uint32_t>& rank_of,
                                        const std::map<uint32_t, uint32_t>& measured) {
  std::vector<uint32_t> entries(rank_of.size(), 0);
  std::set<uint32_t> used;
  for (const auto& [code_point, weight] : measured) {
    if (code_point >= rank_of.size() || rank_of[code_point] == 0) {
      throw std::runtime_error(CodePoint(code_point) + " is measured but not a ranked ideograph");
    }
    if (!ValidWeight(weight)) {
      throw std::runtime_error(CodePoint(code_point) + " is measured with an invalid weight");
    }
    entries[code_point] = Pack(IdeographForm::kWeight, weight);
    // Holds the weights of non-anchors too, so that filling a gap can't hand out one of them
    // again.
    used.insert(weight);
  }
  const std::set<uint32_t> anchors = Anchors(rank_of, measured);

  // Every ranked ideograph by rank; at equal rank the URO one first.
  std::vector<std::tuple<uint32_t, bool, uint32_t>> by_rank;
  for (uint32_t code_point = 0; code_point < rank_of.size(); ++code_point) {
    if (rank_of[code_point] != 0) {
      by_rank.emplace_back(rank_of[code_point], !IsUro(code_point), code_point);
    }
  }
  std::sort(by_rank.begin(), by_rank.end());
  // The anchors' weights in rank order (rising, by construction).
  std::vector<uint32_t> anchor_weights;
  for (const auto& [rank, other, code_point] : by_rank) {
    if (anchors.contains(code_point)) anchor_weights.push_back(measured.at(code_point));
  }
  // Closes the gap after the last anchor, so next_anchor always has a weight to index.
  anchor_weights.push_back(kTopWeight);

  size_t next_anchor = 0;
  uint32_t cursor = kBelowFirstWeight;  // the last weight given in the current gap
  uint32_t last_uro_entry = Pack(IdeographForm::kAfterWeight, kBelowFirstWeight);
  // Ranked ideographs have nonzero ranks, so 0 ties with none of them.
  uint32_t last_uro_rank = 0;
  for (const auto& [rank, other, code_point] : by_rank) {
    if (measured.contains(code_point)) {
      if (anchors.contains(code_point)) {
        cursor = measured.at(code_point);
        ++next_anchor;
        last_uro_entry = entries[code_point];
        last_uro_rank = rank;
      }
      // A measured ideograph that is no anchor leaves the cursor alone, because its weight is out
      // of step with the ranks.
      continue;
    }
    if (other) {  // after the URO ideograph before it, or tied with it
      entries[code_point] = rank == last_uro_rank
                                ? last_uro_entry
                                : Pack(IdeographForm::kAfterWeight, last_uro_entry & 0xFFFF);
      continue;
    }
    // With the cursor at 0x81FF, the next anchor at 0x8205 and 0x8203 measured, this skips 0x8200
    // to 0x8202 (low byte too small) and 0x8203, and gives 0x8204. The next ideograph finds the
    // gap full and is placed after 0x8204; the cursor stays there until the next anchor.
    uint32_t free = cursor + 1;
    while (free < anchor_weights[next_anchor] && (!ValidWeight(free) || used.contains(free))) {
      ++free;
    }
    if (free < anchor_weights[next_anchor]) {
      cursor = free;
      entries[code_point] = Pack(IdeographForm::kWeight, free);
    } else {
      entries[code_point] = Pack(IdeographForm::kAfterWeight, cursor);
    }
    last_uro_entry = entries[code_point];
    last_uro_rank = rank;
  }
  return entries;
}

std::vector<uint32_t> ChineseTaiwanEntries(const std::vector<uint32_t>& rank_of,
                                           const std::vector<uint32_t>& big5_order) {
  std::vector<uint32_t> entries(rank_of.size(), 0);
  for (uint32_t code_point = 0; code_point < rank_of.size(); ++code_point) {
    // This default must be set first, since the duplicate check below takes a kWeight form to mean
    // already listed.
    if (rank_of[code_point] != 0) entries[code_point] = Pack(IdeographForm::kAfterAll, 0);
  }
  constexpr uint32_t kPerHighByte = 0x100 - kFirstLowByte;
  for (size_t n = 0; n < big5_order.size(); ++n) {
    const uint32_t code_point = big5_order[n];
    if (code_point >= rank_of.size() || rank_of[code_point] == 0) {
      throw std::runtime_error(CodePoint(code_point) + " is in Big5 but not a ranked ideograph");
    }
    if (static_cast<IdeographForm>(entries[code_point] >> 16) == IdeographForm::kWeight) {
      throw std::runtime_error(CodePoint(code_point) + " is listed twice in the Big5 order");
    }
    // With 253 weights per high byte, n = 252 gives 0x81FF and n = 253 gives 0x8203.
    const uint32_t weight = ((kFirstWeight >> 8) + static_cast<uint32_t>(n) / kPerHighByte) << 8 |
                            (kFirstLowByte + static_cast<uint32_t>(n) % kPerHighByte);
    entries[code_point] = Pack(IdeographForm::kWeight, weight);
  }
  return entries;
}

}  // namespace ktvcat::tools
