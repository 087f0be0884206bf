// One index of a table being written: the entry of every row as the row is
// stored (its key bytes and the row's page and number), then, when the table
// is finished, the index pages in key order: leaf pages (type 0x04), chained
// through their previous and next page fields, and above them, while a level
// has more than one page, node pages (type 0x03) whose entries are the last
// entry of each child followed by the child's page number (4 bytes), except
// for the last child, which the level's last node page names in its tail
// pointer only, as Access leaves the leaves it appends at the end of an
// index. Leaf entries are written whole (no shared prefix).
//
// Entry bytes (big-endian, so that they sort as the keys do): per key column
// a flag byte (0x7f a value follows, 0x00 NULL) and the value (Byte as is,
// Integer and Long Integer with the sign bit flipped), then the row's
// 3-byte page number and 1-byte row number.

#ifndef KTVCAT_TOOLS_MDBGEN_INDEX_WRITER_H_
#define KTVCAT_TOOLS_MDBGEN_INDEX_WRITER_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "mdbgen/column_codec.h"
#include "mdbgen/mdb_writer.h"
#include "mdbgen/page_file.h"
#include "mdbgen/usage_map.h"

namespace mdbgen {

class IndexWriter {
 public:
  struct KeyColumn {
    size_t position = 0;         // index of the column in a row's values
    uint16_t column_number = 0;  // its column number in the definition
    ColumnKind kind = ColumnKind::kLongInteger;
  };

  // Throws std::runtime_error (without the table's name) for a key column
  // of a kind that mdbgen cannot index, or more than 10 key columns.
  IndexWriter(IndexSpec spec, std::vector<KeyColumn> key);

  // Adds the entry of a row stored as row `row` of page `page`; `values` are
  // the row's encoded values, one per column. Throws std::runtime_error for a
  // NULL key of a primary key.
  void AddEntry(std::span<const EncodedValue> values, uint32_t page, uint8_t row);

  struct Written {
    uint32_t root_page = 0;
    uint32_t usage_map = 0;  // page << 8 | row of the map of the index's pages
    uint32_t entries = 0;
  };
  // Writes the index pages (owned by the table at `definition_page`) and the
  // map of them. Throws std::runtime_error when a unique index holds a key
  // without NULLs twice.
  Written Finish(PageFile& file, UsageMapPages& maps, uint32_t definition_page);

  const IndexSpec& spec() const { return spec_; }
  std::span<const KeyColumn> key() const { return key_; }

 private:
  IndexSpec spec_;
  std::vector<KeyColumn> key_;
  struct Entry {
    std::string bytes;
    bool null_key = false;  // a key column is NULL: a unique index may hold it twice
    bool operator<(const Entry& other) const { return bytes < other.bytes; }
  };
  std::vector<Entry> entries_;
};

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_INDEX_WRITER_H_
