/*
 * Collects one byte string per row in memory, sorts them, and writes the index from the leaves
 * upwards until a level fits on one page, which is the root. AddEntry may see rows in any order,
 * but all of them must be added before Finish, which empties the collected entries. Sorting, the
 * duplicate check and page order all rest on plain byte comparison, so the key encoding must keep
 * byte order equal to value order. WriteLevel serves leaves and nodes alike and returns what the
 * next level up needs: the page numbers and the last entry of each page.
 */
#include "mdbgen/index_writer.h"

#include <algorithm>
#include <stdexcept>

#include "mdbgen/jet4_format.h"

namespace mdbgen {
namespace {

// 4096 - 480 = 3616 bytes; a single Long Integer key takes 9 bytes per leaf entry (flag, value,
// row pointer), so 401 rows fit on a leaf.
constexpr size_t kEntryArea = jet4::kPageSize - jet4::kIndexEntriesStart;

void PutBigEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The key bytes of a fixed value stored little-endian in `stored`: reversed
// to big-endian, with the sign bit flipped for signed kinds.
void AppendKey(std::string& out, ColumnKind kind, const std::string& stored) {
  std::string key(stored.rbegin(), stored.rend());
  // Integer -1 becomes 7f ff and 1 becomes 80 01, so negative values sort first. Byte is unsigned
  // and sorts correctly as it is.
  if (kind != ColumnKind::kByte) key[0] = static_cast<char>(key[0] ^ 0x80);
  out += key;
}

struct Level {
  std::vector<uint32_t> pages;
  std::vector<std::string> last_entries;  // the last entry of each page
};

// Writes `entries` (in order) into pages of `type`, chained left to right,
// and returns the pages with their last entries. A `tail` page becomes the
// tail pointer of the last page.
Level WriteLevel(const std::vector<std::string>& entries, uint8_t type, uint32_t tail,
                 PageFile& file, uint32_t definition_page) {
  // Starting with one group gives an index without rows a single empty leaf, which then serves as
  // its root.
  std::vector<std::vector<size_t>> groups(1);
  size_t used = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Entries are not split across pages. Ten Long Integer columns make a 54-byte leaf entry, or
    // 58 with a child pointer, so an entry always fits on an empty page.
    if (used + entries[i].size() > kEntryArea) {
      groups.emplace_back();
      used = 0;
    }
    groups.back().push_back(i);
    used += entries[i].size();
  }
  Level level;
  // The whole run of pages is numbered before any is written, because each page names its right
  // neighbour.
  const uint32_t first = file.Allocate(static_cast<uint32_t>(groups.size()));
  for (size_t g = 0; g < groups.size(); ++g)
    level.pages.push_back(first + static_cast<uint32_t>(g));
  for (size_t g = 0; g < groups.size(); ++g) {
    Page page{};
    page[0] = type;
    page[1] = 0x01;
    Put32(&page[jet4::kIndexOwnerOffset], definition_page);
    if (g > 0) Put32(&page[jet4::kIndexPreviousPageOffset], level.pages[g - 1]);
    if (g + 1 < groups.size()) Put32(&page[jet4::kIndexNextPageOffset], level.pages[g + 1]);
    if (g + 1 == groups.size()) Put32(&page[jet4::kIndexTailPageOffset], tail);
    size_t at = 0;
    for (size_t i : groups[g]) {
      std::copy(entries[i].begin(), entries[i].end(), &page[jet4::kIndexEntriesStart + at]);
      at += entries[i].size();
      // The bit is set after advancing, so it marks the entry's end: a first entry of 9 bytes sets
      // bit 1 of mask byte 1. A completely full page sets bit 3616, in the last mask byte before
      // the entries.
      page[jet4::kIndexEntryMaskOffset + at / 8] |= static_cast<uint8_t>(1u << (at % 8));
    }
    Put16(&page[jet4::kIndexFreeSpaceOffset], static_cast<uint32_t>(kEntryArea - at));
    file.Write(level.pages[g], page);
    level.last_entries.push_back(groups[g].empty() ? std::string() : entries[groups[g].back()]);
  }
  return level;
}

}  // namespace

IndexWriter::IndexWriter(IndexSpec spec, std::vector<KeyColumn> key)
    : spec_(std::move(spec)), key_(std::move(key)) {
  // Checks key_, since the parameter has already been moved from.
  if (key_.empty() || key_.size() > jet4::kRealIndexMaxColumns) {
    throw std::runtime_error("an index has 1 to 10 columns, not " + std::to_string(key_.size()));
  }
  for (const KeyColumn& column : key_) {
    // AppendKey's byte reversal and sign flip give the right order for these integer kinds only.
    if (column.kind != ColumnKind::kByte && column.kind != ColumnKind::kInteger &&
        column.kind != ColumnKind::kLongInteger) {
      throw std::runtime_error(std::string("mdbgen indexes Byte, Integer and Long Integer "
                                           "columns only, not ") +
                               std::string(KindName(column.kind)));
    }
  }
}

void IndexWriter::AddEntry(std::span<const EncodedValue> values, uint32_t page, uint8_t row) {
  Entry entry;
  for (const KeyColumn& column : key_) {
    const EncodedValue& value = values[column.position];
    if (value.is_null) {
      if (spec_.primary) throw std::runtime_error("a primary key cannot be NULL");
      entry.null_key = true;
      // A NULL adds its flag byte alone; 0x00 is below 0x7f, so NULLs sort before values.
      entry.bytes.push_back(static_cast<char>(jet4::kIndexKeyNull));
    } else {
      entry.bytes.push_back(static_cast<char>(jet4::kIndexKeyValue));
      AppendKey(entry.bytes, column.kind, value.bytes);
    }
  }
  // With the row pointer last, rows with equal keys are ordered by page and then row.
  PutBigEndian(entry.bytes, page, 3);
  entry.bytes.push_back(static_cast<char>(row));
  entries_.push_back(std::move(entry));
}

IndexWriter::Written IndexWriter::Finish(PageFile& file, UsageMapPages& maps,
                                         uint32_t definition_page) {
  // Brings equal keys together, so the uniqueness check need only compare neighbours.
  std::sort(entries_.begin(), entries_.end());
  if (spec_.primary || spec_.unique) {
    for (size_t i = 1; i < entries_.size(); ++i) {
      const std::string& a = entries_[i - 1].bytes;
      const std::string& b = entries_[i].bytes;
      const size_t key = b.size() - jet4::kIndexRowPointerSize;
      // Compares the keys without their row pointers, which differ between rows. Looking at one
      // null_key is enough, since keys with equal bytes have their NULLs in the same columns.
      if (!entries_[i].null_key && a.size() == b.size() && a.compare(0, key, b, 0, key) == 0) {
        throw std::runtime_error("two rows have the same key in the unique index");
      }
    }
  }
  std::vector<std::string> leaf_entries;
  leaf_entries.reserve(entries_.size());
  for (Entry& entry : entries_) leaf_entries.push_back(std::move(entry.bytes));
  entries_.clear();
  entries_.shrink_to_fit();
  std::vector<uint32_t> pages;
  Level level = WriteLevel(leaf_entries, jet4::kPageIndexLeaf, 0, file, definition_page);
  pages.insert(pages.end(), level.pages.begin(), level.pages.end());
  // Node levels, as Access writes them: an entry for each child but the
  // last, which the last node page of the level reaches through its tail
  // pointer.
  while (level.pages.size() > 1) {
    std::vector<std::string> node_entries;
    for (size_t i = 0; i + 1 < level.pages.size(); ++i) {
      std::string entry = level.last_entries[i];
      PutBigEndian(entry, level.pages[i], 4);
      node_entries.push_back(std::move(entry));
    }
    // Saved before level is replaced: the last child has no node entry, so its last entry would
    // otherwise be lost. Putting it back below keeps last_entries the greatest entry under each
    // page.
    const std::string last_entry = level.last_entries.back();
    level =
        WriteLevel(node_entries, jet4::kPageIndexNode, level.pages.back(), file, definition_page);
    // A node page's last entry is the last entry below it; the child pointer
    // is not part of it.
    for (std::string& entry : level.last_entries) {
      entry.resize(entry.size() - jet4::kIndexChildPointerSize);
    }
    level.last_entries.back() = last_entry;
    pages.insert(pages.end(), level.pages.begin(), level.pages.end());
  }
  // Gives BuildUsageMap the leaf and node pages as one ascending list.
  std::sort(pages.begin(), pages.end());
  Written written;
  written.root_page = level.pages[0];
  written.usage_map = maps.Add(BuildUsageMap(pages, file));
  // WriteLevel copies from leaf_entries without changing it, so its size is still the row count,
  // NULL keys included.
  written.entries = static_cast<uint32_t>(leaf_entries.size());
  return written;
}

}  // namespace mdbgen
