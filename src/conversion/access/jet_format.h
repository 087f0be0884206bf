// The page formats of Jet 3 (Access 97, 2 KiB pages) and Jet 4 (Access 2000
// and later, ACE included, 4 KiB pages) as the reader needs them, and the one
// decoder of a data page's row table and of a row's parts that every check
// and the reader use.
//
// Every page starts with its type byte. A data page (and a long-value page,
// which is a data page whose owner field reads "LVAL") holds a table of
// 16-bit row entries after its row count; each entry is a row's offset in
// the page with two flags:
//   0x8000 with 0x4000  a deleted row;
//   0x4000 alone        a row that Access moved to another page: the row's
//                       first 4 bytes point to where it is now (row number
//                       in the low byte, page above);
//   0x8000 alone        a row that was moved here from another page.
// libmdb reads every row without the 0x4000 flag where it lies, also the
// rows moved here, and passes over the others. A table's rows are its
// entries without flags and its moved rows (each read where its pointer
// leads); a row moved here that no pointer of the table reaches is a copy
// that Access left behind when it moved the row again, and no row. Row r runs from its offset to
// the offset of row r - 1 (row 0 to the end of the page).
//
// A row is laid out as (Jet 4; Jet 3 stores the counts and offsets in one
// byte each):
//   column count | fixed-length columns | variable-length data ...
//   ... | end of the variable data | variable-column offsets, last first |
//   variable-column count | null mask (one bit per column, (count + 7) / 8 bytes)
// The part from the end of the variable data on exists only when the table
// has variable-length columns. In Jet 3 the one-byte offsets are extended
// by a jump table between the offsets and the variable-column count: one
// byte per 256 bytes of row, each the number of the first offset that lies
// 256 bytes further on.

#ifndef KTVCAT_CONVERSION_ACCESS_JET_FORMAT_H_
#define KTVCAT_CONVERSION_ACCESS_JET_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "conversion/access/file_header.h"

namespace ktvcat::jet {

// Page types (the first byte of every page).
inline constexpr uint8_t kPageDatabaseDefinition = 0x00;
inline constexpr uint8_t kPageData = 0x01;
inline constexpr uint8_t kPageTableDefinition = 0x02;
inline constexpr uint8_t kPageIndexNode = 0x03;
inline constexpr uint8_t kPageIndexLeaf = 0x04;
inline constexpr uint8_t kPageUsageMap = 0x05;

// The definition page of the catalogue of tables (MSysObjects).
inline constexpr uint32_t kCataloguePage = 2;

// A data page's free space: the bytes between its row table and its rows
// (the lowest row offset), which Access keeps exact.
inline constexpr size_t kDataFreeSpaceOffset = 2;

// A data page's owner field: its table's definition page, or these bytes on
// a long-value page.
inline constexpr size_t kDataOwnerOffset = 4;
inline constexpr char kLongValueOwner[4] = {'L', 'V', 'A', 'L'};

// The flags and offset of a row entry.
inline constexpr uint16_t kRowDeletedFlag = 0x8000;
inline constexpr uint16_t kRowMovedFlag = 0x4000;
inline constexpr uint16_t kRowOffsetMask = 0x1fff;

// A page pointer as rows, long values and usage maps store it: the row
// number in the low byte, the page above it.
inline constexpr size_t kRowPointerSize = 4;
inline uint32_t PointerPage(uint32_t pointer) { return pointer >> 8; }
inline uint32_t PointerRow(uint32_t pointer) { return pointer & 0xff; }

// Long values (Memo, OLE Object): the row holds a 12-byte field, a 32-bit
// length whose two top bits say where the data is, then the pointer to the
// first long-value row. A row of a chain starts with the pointer to the next.
inline constexpr size_t kLongValueFieldSize = 12;
inline constexpr size_t kLongValuePointerOffset = 4;
inline constexpr uint32_t kLongValueInline = 0x80000000u;
inline constexpr uint32_t kLongValueSingleRow = 0x40000000u;
inline constexpr uint32_t kLongValueLengthMask = 0x3fffffffu;
// The two bits below the flags, which no format defines (libmdb takes them
// for part of the length of a chain).
inline constexpr uint32_t kLongValueUnknownFlags = 0x30000000u;

// Usage maps: a row whose first byte is the map type. Type 0 holds a start
// page and a bitmap (bit i: page start + i); type 1 holds pointers to usage
// map pages, each a bitmap from byte 4 that maps (page size - 4) * 8 pages.
inline constexpr uint8_t kUsageMapInline = 0x00;
inline constexpr uint8_t kUsageMapReference = 0x01;
inline constexpr size_t kInlineMapStartPageOffset = 1;
inline constexpr size_t kInlineMapBitmapOffset = 5;
inline constexpr size_t kReferenceMapPagesOffset = 1;
inline constexpr size_t kUsageMapPageBitmapOffset = 4;

// Table definition pages: the next definition page at 4; later pages
// continue the definition after their first 8 bytes.
inline constexpr size_t kDefinitionNextPageOffset = 4;
inline constexpr size_t kDefinitionContinuationHeader = 8;

// Index pages (nodes and leaves): the next page of the same level at 12, the
// tail leaf at 16;
// a bitmap from `index_entry_mask_offset` marks where each entry after the
// first ends (the first starts at `index_first_entry_offset`), the last set
// bit the end of the last entry; an entry of a node ends with the 4-byte
// page number (big-endian) of the page below it.
inline constexpr size_t kIndexNextPageOffset = 12;
inline constexpr size_t kIndexTailPageOffset = 16;  // of the last leaf: the leaf added after it
inline constexpr size_t kIndexChildPointerSize = 4;
inline constexpr uint8_t kIndexFlagIgnoreNulls = 0x02;

// The offsets and sizes that differ between the formats.
struct Format {
  bool jet3 = false;
  uint32_t page_size = 0;
  // Data pages.
  size_t data_row_count_offset = 0;  // the row entries follow it
  // Rows.
  size_t row_column_count_size = 0;     // also the size of the variable-column count
  size_t row_variable_offset_size = 0;  // of each variable-column offset
  // Table definitions.
  size_t definition_row_count_offset = 0;
  size_t definition_max_columns_offset = 0;  // the most columns a row can hold
  size_t definition_variable_columns_offset = 0;
  size_t definition_column_count_offset = 0;
  size_t definition_index_count_offset = 0;
  size_t definition_real_index_count_offset = 0;
  size_t definition_usage_map_offset = 0;
  size_t definition_free_map_offset = 0;
  size_t definition_real_index_counts_start = 0;  // then the columns
  size_t definition_real_index_count_size = 0;
  size_t definition_column_size = 0;
  size_t definition_column_name_length_size = 0;
  size_t column_number_offset = 0;
  size_t column_precision_offset = 0;
  size_t column_scale_offset = 0;
  size_t column_extended_flags_offset = 0;  // 0: the format has none
  size_t definition_real_index_size = 0;    // after the column names
  size_t real_index_first_page_offset = 0;
  size_t real_index_flags_offset = 0;
  // Index pages.
  size_t index_entry_mask_offset = 0;
  size_t index_first_entry_offset = 0;
};

inline constexpr Format kJet3 = {
    .jet3 = true,
    .page_size = 2048,
    .data_row_count_offset = 8,
    .row_column_count_size = 1,
    .row_variable_offset_size = 1,
    .definition_row_count_offset = 12,
    .definition_max_columns_offset = 21,
    .definition_variable_columns_offset = 23,
    .definition_column_count_offset = 25,
    .definition_index_count_offset = 27,
    .definition_real_index_count_offset = 31,
    .definition_usage_map_offset = 35,
    .definition_free_map_offset = 39,
    .definition_real_index_counts_start = 43,
    .definition_real_index_count_size = 8,
    .definition_column_size = 18,
    .definition_column_name_length_size = 1,
    .column_number_offset = 1,
    .column_precision_offset = 7,
    .column_scale_offset = 8,
    .column_extended_flags_offset = 0,
    .definition_real_index_size = 39,
    .real_index_first_page_offset = 34,
    .real_index_flags_offset = 38,
    .index_entry_mask_offset = 0x16,
    .index_first_entry_offset = 0xf8,
};

inline constexpr Format kJet4 = {
    .jet3 = false,
    .page_size = 4096,
    .data_row_count_offset = 12,
    .row_column_count_size = 2,
    .row_variable_offset_size = 2,
    .definition_row_count_offset = 16,
    .definition_max_columns_offset = 41,
    .definition_variable_columns_offset = 43,
    .definition_column_count_offset = 45,
    .definition_index_count_offset = 47,
    .definition_real_index_count_offset = 51,
    .definition_usage_map_offset = 55,
    .definition_free_map_offset = 59,
    .definition_real_index_counts_start = 63,
    .definition_real_index_count_size = 12,
    .definition_column_size = 25,
    .definition_column_name_length_size = 2,
    .column_number_offset = 5,
    .column_precision_offset = 11,
    .column_scale_offset = 12,
    .column_extended_flags_offset = 16,
    .definition_real_index_size = 52,
    .real_index_first_page_offset = 38,
    .real_index_flags_offset = 42,
    .index_entry_mask_offset = 0x1b,
    .index_first_entry_offset = 0x1e0,
};

inline constexpr uint8_t kColumnExtendedFlagCalculated = 0xc0;

// The format of the file's pages (Jet 3, or Jet 4 for Jet 4 and every ACE).
const Format& FormatOf(AccessFormat format);

// One entry of a data page's row table, with the bytes it gives the row.
struct RowEntry {
  uint16_t word = 0;   // as stored: flags and offset
  uint32_t start = 0;  // the row's first byte in the page
  uint32_t end = 0;    // one past its last byte (the previous row's start, or the page end)

  bool deleted() const { return (word & kRowDeletedFlag) != 0 && (word & kRowMovedFlag) != 0; }
  // Moved away: the row holds a pointer to where it is now.
  bool moved_away() const { return (word & kRowMovedFlag) != 0 && (word & kRowDeletedFlag) == 0; }
  // Moved here from another page (read in place, like every row below).
  bool moved_here() const { return (word & kRowDeletedFlag) != 0 && (word & kRowMovedFlag) == 0; }
  // Read where it lies by a scan (libmdb passes over the others).
  bool read_in_place() const { return (word & kRowMovedFlag) == 0; }
  // Written here and never moved: neither flag.
  bool never_moved() const { return (word & (kRowDeletedFlag | kRowMovedFlag)) == 0; }
  uint32_t size() const { return end > start ? end - start : 0; }
};

// A data page's (or long-value page's) header and row table, decoded.
class DataPage {
 public:
  // Decodes `page` (a whole page of the file). Check ok() before the rest.
  DataPage(std::span<const uint8_t> page, const Format& format);

  // False, with why() saying so, when the row table does not fit the page.
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

  uint8_t type() const { return page_[0]; }
  bool is_data() const { return page_[0] == kPageData; }
  bool is_long_value() const;
  uint32_t owner() const;       // the table definition page of a data page
  uint32_t free_space() const;  // as the page's header records it
  uint32_t row_count() const { return row_count_; }
  // The first byte after the row table: no row may start before it.
  uint32_t row_area_start() const { return row_area_start_; }
  uint32_t page_size() const { return static_cast<uint32_t>(page_.size()); }
  // Entry `row` (< row_count()).
  RowEntry Entry(uint32_t row) const;
  std::span<const uint8_t> Bytes(const RowEntry& entry) const {
    return page_.subspan(entry.start, entry.size());
  }
  std::span<const uint8_t> page() const { return page_; }

  // Why the entry's bytes cannot be a row of the page ("" when they can):
  // they start inside the header or row table, end beyond the page, or end
  // before they start. An empty row passes (libmdb passes over it).
  std::string PlaceProblem(const RowEntry& entry) const;

 private:
  std::span<const uint8_t> page_;
  const Format& format_;
  uint32_t row_count_ = 0;
  uint32_t row_area_start_ = 0;
  std::string why_;
};

// The parts of a row as libmdb decodes them (offsets from the row's start).
struct RowParts {
  uint32_t columns = 0;         // the row's column count
  uint32_t null_mask_size = 0;  // (columns + 7) / 8, the row's last bytes
  // Only when the table has variable-length columns:
  uint32_t variable_columns = 0;
  // variable_columns + 1 offsets: where each variable column starts, then
  // the end of the variable data. None in a Jet 4 row of no variable
  // columns (a row written before the table had any ends with the count).
  std::vector<uint32_t> variable_offsets;
  // The first byte of the variable-offset table (its end when there is none:
  // where the null mask or the variable-column count starts).
  uint32_t trailer_start = 0;
};

// Decodes the row `bytes` of a table that has (or has not) variable-length
// columns into `*parts`. Returns why it cannot be a row ("" when it can): it
// is too short for its column count, null mask, variable-column count or
// offset table, or says it holds no columns or more variable columns than
// columns. The offsets themselves are not checked here.
std::string DecodeRow(std::span<const uint8_t> bytes, const Format& format,
                      bool has_variable_columns, RowParts* parts);

}  // namespace ktvcat::jet

#endif  // KTVCAT_CONVERSION_ACCESS_JET_FORMAT_H_
