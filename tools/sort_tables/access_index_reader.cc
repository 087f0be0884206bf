/*
 * Pairs the keys stored in single-column text indexes with the texts of the rows they point at. It
 * looks at the file in two ways: libmdb supplies the catalogue, the columns and the row values,
 * while RawFile gives the untouched page bytes for index pages, column sort orders and moved rows.
 * For each user table, ReadTextIndexes first collects the raw leaf entries, then reads the rows
 * into a map by page and row number, and finally joins the two. The Geometry chosen from the file
 * format must match the file, since all raw offsets come from it.
 */
#include "access_index_reader.h"

#include <mdbtools.h>

#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>

#include "conversion/access/file_header.h"
#include "conversion/access/libmdb_messages.h"
#include "conversion/access/text_decoder.h"
#include "conversion/base/error.h"

namespace ktvcat::tools {
namespace {

struct MdbCloser {
  void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
struct TableDefFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// A read past the end gives 0, so a truncated or empty page looks like one with zero counts and no
// next page.
uint32_t Le16(const std::string& b, size_t at) {
  if (at + 2 > b.size()) return 0;
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t Le32(const std::string& b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
// Row pointers and child page numbers inside index entries are big-endian, unlike the other
// numbers on a page.
uint32_t Be32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
         static_cast<uint8_t>(b[at + 1]) << 16 | static_cast<uint8_t>(b[at + 2]) << 8 |
         static_cast<uint8_t>(b[at + 3]);
}

// Where the parts of a page are, Jet 3 against Jet 4 and later.
struct Geometry {
  size_t page_size;
  size_t index_prefix;     // prefix length shared with the page's first entry
  size_t index_mask;       // entry-end bitmask
  size_t index_mask_size;  // bytes
  size_t index_next_leaf;
  size_t index_tail;  // an intermediate page's last child
  // The two-byte row offsets follow directly after this two-byte count.
  size_t data_row_count;
  size_t tdef_column_count;
  size_t tdef_real_index_count;
  size_t tdef_entries;          // the real indexes' row counts, then the columns
  size_t tdef_real_index_size;  // bytes per real index before the columns
  // Bytes per column descriptor; the two offsets below count from the start of a descriptor, not
  // of the page.
  size_t column_size;
  size_t column_number;
  size_t column_misc;
};

// Entries begin right after the bitmask: at byte 27 + 453 = 480 here, and at 22 + 226 = 248 for
// Jet 3.
constexpr Geometry kJet4{4096, 0x18, 0x1B, 453, 0x10, 0x14, 12, 45, 51, 63, 12, 25, 5, 11};
constexpr Geometry kJet3{2048, 0x14, 0x16, 226, 0x0C, 0x10, 8, 25, 31, 43, 8, 18, 1, 7};

// Holds the whole file in memory and returns copies of its pages. An incomplete last page is not
// counted, and a file that cannot be read has no pages. The geometry is kept by reference and must
// outlive the object.
class RawFile {
 public:
  RawFile(const std::string& path, const Geometry& geometry) : geometry_(geometry) {
    std::ifstream in(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(in), {});
  }
  size_t pages() const { return bytes_.size() / geometry_.page_size; }
  std::string Page(uint32_t number) const {
    if (number >= pages()) return {};
    return bytes_.substr(static_cast<size_t>(number) * geometry_.page_size, geometry_.page_size);
  }

 private:
  const Geometry& geometry_;
  std::string bytes_;
};

// The column number -> LCID of the Text and Memo columns of the table whose
// definition starts on page `tdef_page`.
std::map<int, uint32_t> ColumnLcids(const RawFile& file, const Geometry& g, uint32_t tdef_page) {
  std::string definition = file.Page(tdef_page);
  std::set<uint32_t> seen{tdef_page};
  // A long definition continues on further pages. Each one loses its 8-byte header before it is
  // appended, so that offsets run on without a gap, and the set of seen pages ends a chain that
  // loops.
  for (uint32_t next = Le32(definition, 4); next != 0 && !seen.contains(next);) {
    seen.insert(next);
    const std::string page = file.Page(next);
    if (page.empty()) break;
    definition += page.substr(8);
    next = Le32(page, 4);
  }
  std::map<int, uint32_t> lcids;
  const uint32_t columns = Le16(definition, g.tdef_column_count);
  const uint32_t real_indexes = Le32(definition, g.tdef_real_index_count);
  // Columns start after the per-index data: with two real indexes in Jet 4, at 63 + 12 * 2 = 87.
  size_t at = g.tdef_entries + g.tdef_real_index_size * real_indexes;
  for (uint32_t i = 0; i < columns && at + g.column_size <= definition.size(); ++i) {
    const uint8_t type = static_cast<uint8_t>(definition[at]);
    if (type == MDB_TEXT || type == MDB_MEMO) {
      lcids[static_cast<int>(Le16(definition, at + g.column_number))] =
          Le16(definition, at + g.column_misc);
    }
    at += g.column_size;
  }
  return lcids;
}

// An index entry split into its parts; page and row are the pointer as the index stores it, before
// a moved row is followed.
struct RawEntry {
  uint8_t flag;
  std::string key;
  uint32_t page;
  uint32_t row;
};

// The leaf entries of the index whose root is `root`, in order; "" or why not.
std::string LeafEntries(const RawFile& file, const Geometry& g, uint32_t root,
                        std::vector<RawEntry>* out) {
  const size_t entries_start = g.index_mask + g.index_mask_size;
  const auto ends = [&](const std::string& page) {
    std::vector<size_t> result;
    // A set bit n means that an entry ends just before entries_start + n. In Jet 4, bit 10 is bit
    // 2 of byte 28 and makes the first entry bytes 480 to 489.
    for (size_t bit = 0; bit < g.index_mask_size * 8; ++bit) {
      if (static_cast<uint8_t>(page[g.index_mask + bit / 8]) & (1u << (bit % 8))) {
        result.push_back(entries_start + bit);
      }
    }
    return result;
  };
  uint32_t number = root;
  // Goes down through the first child each time to reach the leftmost leaf. The depth limit ends a
  // descent through intermediate pages that refer to each other in a circle.
  for (int depth = 0;; ++depth) {
    const std::string page = file.Page(number);
    if (page.empty() || depth > 16)
      return "page " + std::to_string(number) + " is outside the file";
    if (page[0] == 0x04) break;
    if (page[0] != 0x03) return "page " + std::to_string(number) + " is not an index page";
    const std::vector<size_t> entry_ends = ends(page);
    // A page without entries leads to its tail page only.
    number = entry_ends.empty() ? Le32(page, g.index_tail) : Be32(page, entry_ends[0] - 4);
  }
  std::set<uint32_t> seen;
  while (number != 0) {
    if (!seen.insert(number).second) return "the leaf chain loops at " + std::to_string(number);
    const std::string page = file.Page(number);
    if (page.empty() || page[0] != 0x04) {
      return "the leaf chain reaches page " + std::to_string(number) + ", not a leaf";
    }
    // Only the first entry of a page is stored whole; later ones omit the bytes they share with
    // it. With prefix 2, a first entry starting 7F 4A and a stored 4C 01 00 00 05 03, the full
    // entry is 7F 4A 4C 01 00 00 05 03. The prefix applies to this page alone, so `first` starts
    // empty on each leaf.
    const size_t prefix = static_cast<uint8_t>(page[g.index_prefix]);
    std::string first;
    size_t start = entries_start;
    for (const size_t end : ends(page)) {
      std::string entry = page.substr(start, end - start);
      start = end;
      if (first.empty()) {
        first = entry;
      } else {
        entry = first.substr(0, prefix) + entry;
      }
      // One flag byte and a four-byte pointer are the least an entry can have; the key between
      // them may be empty.
      if (entry.size() < 5) return "page " + std::to_string(number) + " holds a short entry";
      const size_t pointer = entry.size() - 4;
      // The pointer is three bytes of page and one of row: 00 00 05 03 is row 3 of page 5.
      out->push_back({static_cast<uint8_t>(entry[0]), entry.substr(1, pointer - 1),
                      Be32(entry, pointer) >> 8, static_cast<uint8_t>(entry[pointer + 3])});
    }
    number = Le32(page, g.index_next_leaf);
  }
  return "";
}

}  // namespace

FileIndexes ReadTextIndexes(const std::string& path, bool with_password) {
  FileIndexes result;
  FileHeader header;
  bool password = false;
  try {
    header = ReadFileHeader(path);
  } catch (const ConversionError& error) {
    // A database password does not encrypt the pages: libmdb reads them.
    if (!with_password || std::string(error.what()).find("password") == std::string::npos) throw;
    password = true;
  }
  // libmdb's complaints about indexes it cannot place ("can't find column ...") say nothing here.
  LibmdbMessages quiet;
  std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE)) {
    throw ConversionError("libmdb cannot read the catalogue of " + path);
  }
  if (password) {
    // ReadFileHeader threw before `header` was assigned, so these facts come from libmdb. The sort
    // order version is not among them and keeps the value FileHeader starts with.
    header.format = mdb->f->jet_version == MDB_VER_JET3 ? AccessFormat::kJet3 : AccessFormat::kJet4;
    header.sort_order_lcid = mdb->f->lang_id;
    header.code_page = mdb->f->code_page;
  }
  result.lcid = header.sort_order_lcid;
  result.sort_version = header.sort_order_version;
  result.jet3 = header.format == AccessFormat::kJet3;
  result.password = password;
  const Geometry& g = result.jet3 ? kJet3 : kJet4;
  const RawFile file(path, g);
  std::unique_ptr<CodePageDecoder> code_page;
  // Stays null for Jet 4, so it may be used only where result.jet3 holds.
  if (result.jet3) code_page = std::make_unique<CodePageDecoder>(header.code_page);
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* catalog = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (catalog->object_type != MDB_TABLE || mdb_is_system_table(catalog)) continue;
    std::unique_ptr<MdbTableDef, TableDefFreer> table(mdb_read_table(catalog));
    if (!table) continue;
    mdb_read_columns(table.get());
    mdb_read_indices(table.get());
    const std::map<int, uint32_t> lcids =
        ColumnLcids(file, g, static_cast<uint32_t>(catalog->table_pg));

    // The text indexes, and the columns they need.
    std::vector<TextIndexEntries> found;
    std::vector<std::vector<RawEntry>> raw;
    std::vector<int> columns;
    for (unsigned j = 0; j < table->num_idxs; ++j) {
      auto* index = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, j));
      if (index->num_keys != 1 || index->first_pg == 0) continue;
      // libmdb numbers key columns from 1, while the column array starts at 0.
      const int column_index = index->key_col_num[0] - 1;
      if (column_index < 0 || static_cast<unsigned>(column_index) >= table->num_cols) continue;
      auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, column_index));
      if (column->col_type != MDB_TEXT) continue;
      TextIndexEntries entries;
      entries.table = table->name;
      entries.index = index->name;
      entries.column = column->name;
      const auto lcid = lcids.find(column->col_num);
      entries.column_lcid = lcid == lcids.end() ? 0 : lcid->second;
      entries.descending = index->key_col_order[0] != MDB_ASC;
      // `raw`, `found` and `columns` grow together: position k means the same index in all three,
      // and in each row's texts below.
      raw.emplace_back();
      entries.problem = LeafEntries(file, g, index->first_pg, &raw.back());
      found.push_back(std::move(entries));
      columns.push_back(column_index);
    }
    if (found.empty()) continue;

    // Every row's indexed texts by its position.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<std::string>> rows;
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
      std::vector<std::string> texts;
      for (const int column_index : columns) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, column_index));
        std::string text;
        const int start = column->cur_value_start;
        const int length = column->cur_value_len;
        // The value is copied out of libmdb's page buffer, so it must lie within one page.
        // Otherwise the text stays empty but is still pushed, which keeps the positions aligned
        // with `found`.
        if (start >= 0 && length > 0 && static_cast<size_t>(start + length) <= g.page_size) {
          const std::span<const uint8_t> bytes(mdb->pg_buf + start, static_cast<size_t>(length));
          if (result.jet3) {
            code_page->Append(bytes, &text);
          } else {
            AppendJet4Text(bytes, &text);
          }
        }
        texts.push_back(std::move(text));
      }
      // cur_row has already moved past the fetched row, hence the - 1.
      rows[{table->cur_phys_pg, table->cur_row - 1}] = std::move(texts);
    }

    for (size_t k = 0; k < found.size(); ++k) {
      for (const RawEntry& entry : raw[k]) {
        if (entry.flag == 0x00 || entry.flag == 0xFF) {  // NULL, ascending or descending
          ++found[k].nulls;
          continue;
        }
        std::pair<uint32_t, uint32_t> at{entry.page, entry.row};
        auto row = rows.find(at);
        if (row == rows.end()) {  // a moved row: its pointer names where it went
          const std::string page = file.Page(entry.page);
          // In Jet 4, the offset of row 3 is at 12 + 2 + 2 * 3 = 20. An offset of 0x4F00 has the
          // moved flag set and 0x8000 clear, and its low 13 bits place the new pointer at byte
          // 0xF00.
          const uint32_t offset = Le16(page, g.data_row_count + 2 + 2 * entry.row);
          if (!page.empty() && page[0] == 0x01 && (offset & 0x4000) && !(offset & 0x8000)) {
            const size_t start = offset & 0x1FFF;
            if (start + 4 <= page.size()) {
              // This pointer is little-endian, with the row byte first: 03 05 00 00 is row 3 of
              // page 5. Only one such step is followed.
              at = {Le32(page, start) >> 8, static_cast<uint8_t>(page[start])};
              row = rows.find(at);
            }
          }
        }
        if (row == rows.end()) {
          ++found[k].unresolved;
          continue;
        }
        // Records the pointer as the index holds it, even when the text came from the row's new
        // place.
        found[k].entries.push_back({entry.key, row->second[k], entry.page, entry.row});
      }
      // An index with a problem is kept too, with whatever entries were read before it.
      result.indexes.push_back(std::move(found[k]));
    }
  }
  return result;
}

}  // namespace ktvcat::tools
