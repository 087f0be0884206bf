// Reading the text indexes of an Access file as Access stored them: every
// entry of every leaf page, in the index's order, with the key bytes and the
// text of the row the entry points at. A measuring tool, not the product: it
// reads index pages that ktvcat itself never needs.
//
// An index of one Text column is read from its root page down to the leftmost
// leaf, then along the leaf chain. Each entry's row pointer (page, row) is
// resolved to the row's value: a moved row's pointer entry (flag 0x4000 in the
// page's offset table) is followed to the row it names.

#ifndef KTVCAT_TOOLS_SORT_TABLES_ACCESS_INDEX_READER_H_
#define KTVCAT_TOOLS_SORT_TABLES_ACCESS_INDEX_READER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace ktvcat::tools {

// One leaf entry of a text index.
struct IndexEntry {
  std::string key;    // the key bytes without the flag byte and the row pointer
  std::string value;  // the row's text, UTF-8
  uint32_t page = 0;
  uint32_t row = 0;
};

// One index of a single Text column, with its entries in stored order.
struct TextIndexEntries {
  std::string table;
  std::string index;
  std::string column;
  // The sort order (LCID) that the column's definition records; 0 when none.
  uint32_t column_lcid = 0;
  bool descending = false;
  std::vector<IndexEntry> entries;
  // Entries whose row could not be found, and NULL entries (left out).
  size_t unresolved = 0;
  size_t nulls = 0;
  // Why the index could not be read ("" when it was).
  std::string problem;
};

// A file's header facts and its text indexes.
struct FileIndexes {
  uint32_t lcid = 0;
  uint8_t sort_version = 0;
  bool jet3 = false;
  // Opened despite a database password (its sort order as libmdb reads it).
  bool password = false;
  std::vector<TextIndexEntries> indexes;
};

// Reads every index of one Text column in the user tables of the file at
// `path`. Throws ConversionError when the file cannot be opened (damage, or a
// database password unless `with_password`); a single unreadable index is
// reported in its `problem`.
FileIndexes ReadTextIndexes(const std::string& path, bool with_password);

}  // namespace ktvcat::tools

#endif  // KTVCAT_TOOLS_SORT_TABLES_ACCESS_INDEX_READER_H_
