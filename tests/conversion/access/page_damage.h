// Damage done on purpose to the bytes of a Jet 4 file that mdbgen wrote, as
// disks and careless copies do it: a zeroed page, a page copied over another,
// a long-value chain that loops, a row cut to nothing, a wrong row count.

#ifndef KTVCAT_TESTS_CONVERSION_ACCESS_PAGE_DAMAGE_H_
#define KTVCAT_TESTS_CONVERSION_ACCESS_PAGE_DAMAGE_H_

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace ktvcat::test_support {

inline constexpr size_t kJet4PageSize = 4096;
inline constexpr size_t kJet4RowCountOffset = 12;  // in a data page
inline constexpr size_t kJet4TdefRowsOffset = 16;  // in a table definition page

inline std::vector<uint8_t> LoadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void SaveBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline uint32_t Get16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes.at(at) | bytes.at(at + 1) << 8);
}
inline uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at) {
  return Get16(bytes, at) | Get16(bytes, at + 2) << 16;
}
inline void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  bytes.at(at) = static_cast<uint8_t>(value);
  bytes.at(at + 1) = static_cast<uint8_t>(value >> 8);
}
inline void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value & 0xFFFF);
  Put16(bytes, at + 2, value >> 16);
}

inline size_t PageStart(uint32_t page) { return static_cast<size_t>(page) * kJet4PageSize; }

// The data pages of the user table with the most of them, and its definition
// page. (Pages of usage maps name page 0, the catalogue's page 2, and
// long-value pages hold "LVAL" instead of a page number.)
struct TablePages {
  uint32_t definition = 0;
  std::vector<uint32_t> data;
};
inline TablePages LargestTable(const std::vector<uint8_t>& bytes) {
  std::map<uint32_t, std::vector<uint32_t>> by_owner;
  for (uint32_t page = 1; PageStart(page + 1) <= bytes.size(); ++page) {
    if (bytes[PageStart(page)] != 0x01) continue;
    const uint32_t owner = Get32(bytes, PageStart(page) + 4);
    if (owner == 0 || owner == 2 || std::memcmp(&bytes[PageStart(page) + 4], "LVAL", 4) == 0) {
      continue;
    }
    by_owner[owner].push_back(page);
  }
  TablePages largest;
  for (const auto& [owner, pages] : by_owner) {
    if (pages.size() > largest.data.size()) largest = {owner, pages};
  }
  if (largest.data.empty()) throw std::runtime_error("no data pages");
  return largest;
}

inline uint32_t RowsOnPage(const std::vector<uint8_t>& bytes, uint32_t page) {
  return Get16(bytes, PageStart(page) + kJet4RowCountOffset);
}

inline void ZeroPage(std::vector<uint8_t>& bytes, uint32_t page) {
  std::memset(&bytes.at(PageStart(page)), 0, kJet4PageSize);
}

inline void CopyPage(std::vector<uint8_t>& bytes, uint32_t from, uint32_t to) {
  std::memcpy(&bytes.at(PageStart(to)), &bytes.at(PageStart(from)), kJet4PageSize);
}

// Makes row `row` (> 0) of a data page zero bytes long: it starts where the
// row before it starts, which no reader can decode.
inline void EmptyRow(std::vector<uint8_t>& bytes, uint32_t page, uint32_t row) {
  const size_t offsets = PageStart(page) + kJet4RowCountOffset + 2;
  Put16(bytes, offsets + 2 * row, Get16(bytes, offsets + 2 * (row - 1)) & 0x1FFF);
}

inline void SetRecordedRows(std::vector<uint8_t>& bytes, uint32_t definition_page, uint32_t rows) {
  Put32(bytes, PageStart(definition_page) + kJet4TdefRowsOffset, rows);
}

// Points the first row of the (only) long-value chain of the file back at
// itself. Each row of a chain starts with the page and row of the next one.
inline void LoopTheLongValueChain(std::vector<uint8_t>& bytes) {
  std::map<uint32_t, size_t> row_starts;  // page << 8 | row -> offset in the file
  for (uint32_t page = 1; PageStart(page + 1) <= bytes.size(); ++page) {
    if (bytes[PageStart(page)] != 0x01 ||
        std::memcmp(&bytes[PageStart(page) + 4], "LVAL", 4) != 0) {
      continue;
    }
    for (uint32_t row = 0; row < RowsOnPage(bytes, page); ++row) {
      const uint32_t start = Get16(bytes, PageStart(page) + kJet4RowCountOffset + 2 + 2 * row);
      row_starts[page << 8 | row] = PageStart(page) + (start & 0x1FFF);
    }
  }
  std::set<uint32_t> pointed_at;
  for (const auto& [pg_row, start] : row_starts) pointed_at.insert(Get32(bytes, start));
  for (const auto& [pg_row, start] : row_starts) {
    if (pointed_at.count(pg_row) != 0 || !pointed_at.count(Get32(bytes, start))) continue;
    Put32(bytes, start, pg_row);  // the head of a chain of two rows or more
    return;
  }
  throw std::runtime_error("no long-value chain of two rows or more");
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_CONVERSION_ACCESS_PAGE_DAMAGE_H_
