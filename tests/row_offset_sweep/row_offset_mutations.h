// The single-word changes of a data page's row-offset entries that the sweep
// makes: where the entries of a file are, and which values each one gets.
//
// A data page (type 0x01) holds its row count at byte 8 (Jet 3) or 12 (Jet
// 4 and later), then one 16-bit entry per row: the row's offset in the page
// in the low 13 bits, 0x4000 for a row deleted or moved to another page,
// 0x8000 for a row that points to where a moved row now is.

#ifndef KTVCAT_TESTS_ROW_OFFSET_SWEEP_ROW_OFFSET_MUTATIONS_H_
#define KTVCAT_TESTS_ROW_OFFSET_SWEEP_ROW_OFFSET_MUTATIONS_H_

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ktvcat::test_support {

struct OffsetEntry {
  uint32_t page = 0;
  uint32_t row = 0;
  uint64_t file_offset = 0;  // of the entry's low byte
  uint16_t value = 0;
};

inline uint16_t Word(const std::vector<uint8_t>& bytes, uint64_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Every row-offset entry of every data page of the file, in page order.
inline std::vector<OffsetEntry> RowOffsetEntries(const std::vector<uint8_t>& bytes) {
  std::vector<OffsetEntry> entries;
  if (bytes.size() < 0x15) return entries;
  const bool jet3 = bytes[0x14] == 0;
  const uint64_t page_size = jet3 ? 2048 : 4096;
  const uint64_t row_count_offset = jet3 ? 8 : 12;
  for (uint64_t page = 1; (page + 1) * page_size <= bytes.size(); ++page) {
    const uint64_t start = page * page_size;
    if (bytes[start] != 0x01) continue;
    const uint32_t rows = Word(bytes, start + row_count_offset);
    for (uint32_t row = 0; row < rows; ++row) {
      const uint64_t at = start + row_count_offset + 2 + 2ull * row;
      if (at + 2 > start + page_size) break;
      entries.push_back({static_cast<uint32_t>(page), row, at, Word(bytes, at)});
    }
  }
  return entries;
}

// One change of an entry: its new value and the rule that made it.
struct Mutation {
  uint16_t value = 0;
  const char* kind = "";  // "bit flip", "0x0000", "0xFFFF", "neighbour", "+-1", "flag"
};

// The changes of entry `i` of `entries`, each to a value other than its own
// and each value once, under the first of these rules that makes it: each
// flag (0x4000, 0x8000) set and cleared, 0x0000 and 0xFFFF, its value plus
// and minus one, the values of the entries before and after it on its page,
// and the 16 single-bit flips (those of bits 14 and 15 are the flags').
inline std::vector<Mutation> Mutations(const std::vector<OffsetEntry>& entries, size_t i) {
  const OffsetEntry& entry = entries[i];
  const uint16_t v = entry.value;
  std::vector<Mutation> candidates;
  for (const uint16_t flag : {uint16_t{0x4000}, uint16_t{0x8000}}) {
    candidates.push_back({static_cast<uint16_t>(v | flag), "flag"});
    candidates.push_back({static_cast<uint16_t>(v & ~flag), "flag"});
  }
  candidates.push_back({0x0000, "0x0000"});
  candidates.push_back({0xFFFF, "0xFFFF"});
  candidates.push_back({static_cast<uint16_t>(v + 1), "+-1"});
  candidates.push_back({static_cast<uint16_t>(v - 1), "+-1"});
  if (i > 0 && entries[i - 1].page == entry.page) {
    candidates.push_back({entries[i - 1].value, "neighbour"});
  }
  if (i + 1 < entries.size() && entries[i + 1].page == entry.page) {
    candidates.push_back({entries[i + 1].value, "neighbour"});
  }
  for (int bit = 0; bit < 16; ++bit) {
    candidates.push_back({static_cast<uint16_t>(v ^ (1u << bit)), "bit flip"});
  }
  std::vector<Mutation> distinct;
  for (const Mutation& m : candidates) {
    const bool seen = std::find_if(distinct.begin(), distinct.end(), [&](const Mutation& d) {
                        return d.value == m.value;
                      }) != distinct.end();
    if (m.value != v && !seen) distinct.push_back(m);
  }
  return distinct;
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_ROW_OFFSET_SWEEP_ROW_OFFSET_MUTATIONS_H_
