/*
 * Reads a table definition straight from the file's pages and throws a ConversionError when a
 * count, length or page number in it does not fit. Check joins the chained definition pages into
 * one buffer and walks it front to back: header, index counts, column descriptions, names,
 * indexes. Each part starts where the one before it ends, so the order of these steps is fixed.
 * The usage map and the free-space map are then followed through row pointers in the header. Page
 * reads share one buffer, page_, so a pointer from ReadPage shows its page only until the next
 * read.
 */
#include "conversion/access/table_definition_check.h"

#include <algorithm>
#include <vector>

#include "conversion/access/jet_format.h"
#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

// Bounds the walk in ReadDefinition, where a next-page number that points back into the chain
// would otherwise never reach 0.
constexpr size_t kMaxDefinitionPages = 256;
constexpr uint32_t kMaxColumns = 256;  // libmdb keeps one field per column on its stack.
constexpr uint32_t kMaxIndexes = 1000;
// A shorter map row is refused before HighestMappedPage reads the type and start page and
// subtracts this length from the row's size.
constexpr size_t kInlineMapHeader = jet::kInlineMapBitmapOffset;  // type and start page

// Keeps references to the file, header and path and a view of the table name, so it must not
// outlive the caller's arguments; CheckTableDefinition uses it as a temporary within one call.
class Checker {
 public:
  Checker(const PageFile& file, const FileHeader& header, std::string_view table_name,
          const std::string& path)
      : file_(file),
        header_(header),
        format_(jet::FormatOf(header.format)),
        table_name_(table_name),
        path_(path),
        page_(header.page_size) {}

  TableDefinition Check(uint32_t first_page) {
    std::vector<uint8_t> definition = ReadDefinition(first_page);
    // Takes the end position of the part about to be read, not its length: an end equal to the
    // buffer's size passes, one byte more fails. It has to run before the reads it covers, since d
    // carries no bounds.
    auto need = [&](size_t end, const char* what) {
      if (end > definition.size()) Fail(std::string("its definition ends inside ") + what);
    };
    need(format_.definition_real_index_counts_start, "the table header");
    const uint8_t* d = definition.data();
    TableDefinition table;
    table.max_columns = Le16(d + format_.definition_max_columns_offset);
    const uint32_t num_cols = Le16(d + format_.definition_column_count_offset);
    const uint32_t num_real_indexes = Le32(d + format_.definition_real_index_count_offset);
    if (num_cols == 0 || num_cols > kMaxColumns) {
      Fail("its definition lists " + std::to_string(num_cols) + " columns");
    }
    // This count is a full 32-bit value, so it is capped before it is multiplied into pos.
    if (num_real_indexes > kMaxIndexes) {
      Fail("its definition lists " + std::to_string(num_real_indexes) + " indexes");
    }
    // One count entry per real index lies between the header and the column descriptions, so pos
    // starts past them.
    size_t pos = format_.definition_real_index_counts_start +
                 num_real_indexes * format_.definition_real_index_count_size;
    need(pos + num_cols * format_.definition_column_size, "the column descriptions");
    std::vector<ColumnFacts>& columns = table.columns;
    columns.resize(num_cols);
    for (ColumnFacts& column : columns) {
      const uint8_t* entry = d + pos;
      column.number = static_cast<uint16_t>(Le16(entry + format_.column_number_offset));
      column.precision = entry[format_.column_precision_offset];
      column.scale = entry[format_.column_scale_offset];
      // Read from the same offset as the precision: the bytes serve both meanings, so both fields
      // are filled and only the column's type tells which one applies.
      column.sort_order = static_cast<uint16_t>(Le16(entry + format_.column_precision_offset));
      // An offset of 0 marks a format without this flag byte; without the test, byte 0 of the
      // entry would be taken for flags.
      column.calculated =
          format_.column_extended_flags_offset != 0 &&
          (entry[format_.column_extended_flags_offset] & jet::kColumnExtendedFlagCalculated) != 0;
      pos += format_.definition_column_size;
    }
    const size_t name_length_size = format_.definition_column_name_length_size;
    for (uint32_t i = 0; i < num_cols; ++i) {
      // Each name needs two checks, one for its length field and one for the text it announces.
      // With a 2-byte field at position 500 and a length of 12, the first asks for 502 bytes and
      // the second for 514.
      need(pos + name_length_size, "the column names");
      const size_t length = name_length_size == 1 ? d[pos] : Le16(d + pos);
      pos += name_length_size + length;
      need(pos, "the column names");
    }
    // The indexes follow the names. libmdb does not need them; they only
    // confirm a row count, so a definition cut short here gives none.
    if (pos + num_real_indexes * format_.definition_real_index_size <= definition.size()) {
      for (uint32_t i = 0; i < num_real_indexes; ++i) {
        const uint8_t* entry = d + pos + i * format_.definition_real_index_size;
        table.indexes.push_back(
            {Le32(entry + format_.real_index_first_page_offset),
             (entry[format_.real_index_flags_offset] & jet::kIndexFlagIgnoreNulls) != 0});
      }
    }
    // The maps are read into page_, while d points into the joined copy, so d stays valid across
    // both calls.
    CheckUsageMap(Le32(d + format_.definition_usage_map_offset), "usage map",
                  /*check_pages=*/true);
    CheckUsageMap(Le32(d + format_.definition_free_map_offset), "free-space map",
                  /*check_pages=*/false);
    // Columns that share a number keep the order they have in the definition.
    std::stable_sort(
        columns.begin(), columns.end(),
        [](const ColumnFacts& a, const ColumnFacts& b) { return a.number < b.number; });
    return table;
  }

 private:
  // The catalogue's own definition (MSysObjects) is the file's: without it
  // no table can be opened, so its damage is the whole file's.
  [[noreturn]] void Fail(const std::string& why) const {
    if (table_name_ == "MSysObjects") {
      throw ConversionError(
          "cannot open the Access database \"" + path_ +
              "\": the catalogue of its tables, table \"MSysObjects\", cannot be read: " + why +
              " (the file is damaged or truncated)",
          ErrorKind::kSourceFileDamaged);
    }
    throw ConversionError("cannot read table \"" + std::string(table_name_) +
                              "\" of the Access database \"" + path_ + "\": " + why +
                              " (the file is damaged or truncated)",
                          ErrorKind::kSourceDamaged);
  }

  // Reads page `number` into page_, checking that it exists.
  const uint8_t* ReadPage(uint32_t number, const char* what) {
    // Page 0 is refused too, so callers for whom 0 means "none" must test for it first, as
    // ReadDefinition and HighestMappedPage do.
    if (number == 0 || number >= header_.page_count) {
      Fail(std::string("its ") + what + " is on page " + std::to_string(number) +
           ", beyond the end of the file (" + std::to_string(header_.page_count) + " pages)");
    }
    file_.ReadAt(static_cast<uint64_t>(number) * header_.page_size, page_);
    return page_.data();
  }

  // The definition pages joined: the first whole, the others from byte 8.
  std::vector<uint8_t> ReadDefinition(uint32_t first_page) {
    std::vector<uint8_t> definition;
    uint32_t number = first_page;
    for (size_t count = 0; number != 0; ++count) {
      // Tested before the read, so a chain of exactly 256 pages passes and a 257th page number
      // fails. A first page of 0 skips the loop and gives an empty buffer, which the header check
      // in Check refuses.
      if (count == kMaxDefinitionPages) Fail("its definition pages form a loop");
      const uint8_t* p = ReadPage(number, "definition");
      if (p[0] != jet::kPageTableDefinition) {
        Fail("page " + std::to_string(number) + " is not a table definition page");
      }
      definition.insert(definition.end(), p + (count == 0 ? 0 : jet::kDefinitionContinuationHeader),
                        p + header_.page_size);
      number = Le32(p + jet::kDefinitionNextPageOffset);
    }
    return definition;
  }

  // Checks the map stored in the row that `pointer` points to.
  void CheckUsageMap(uint32_t pointer, const char* what, bool check_pages) {
    const uint32_t row = jet::PointerRow(pointer);
    ReadPage(jet::PointerPage(pointer), what);
    const jet::DataPage page(page_, format_);
    if (!page.is_data()) Fail(std::string("the page of its ") + what + " is not a data page");
    if (!page.ok() || row >= page.row_count()) Fail(std::string("its ") + what + " row is missing");
    const jet::RowEntry entry = page.Entry(row);
    if (entry.start >= entry.end || entry.end > header_.page_size) {
      Fail(std::string("its ") + what + " is damaged");
    }
    if (entry.size() < kInlineMapHeader) Fail(std::string("its ") + what + " is empty");
    if (!check_pages) return;
    const std::span<const uint8_t> row_bytes = page.Bytes(entry);
    // Copied because HighestMappedPage reads the pages of a reference map into page_, which would
    // overwrite the row it is still walking.
    std::vector<uint8_t> map(row_bytes.begin(), row_bytes.end());
    // The highest listed page is enough to test: if it lies inside the file, so do the lower ones.
    const uint32_t highest = HighestMappedPage(map, what);
    if (highest >= header_.page_count) {
      Fail("its " + std::string(what) + " lists page " + std::to_string(highest) +
           ", beyond the end of the file (" + std::to_string(header_.page_count) + " pages)");
    }
  }

  // The highest page number that the map marks as used (0 when none).
  uint32_t HighestMappedPage(const std::vector<uint8_t>& map, const char* what) {
    // Kept in 64 bits, since a damaged start page near the 32-bit limit plus a bit position could
    // wrap to a small number and pass the caller's test. The result is clamped on return instead.
    uint64_t highest = 0;
    auto scan = [&](const uint8_t* bits, size_t size, uint64_t first) {
      // Runs from the last byte and the top bit down, so the first set bit found is the highest.
      // For the bytes 05 20 00 with first = 0, byte 2 is skipped and byte 1 has bit 5 set, which
      // gives page 1 * 8 + 5 = 13.
      for (size_t i = size; i-- > 0;) {
        if (bits[i] == 0) continue;
        for (int bit = 7; bit >= 0; --bit) {
          if (bits[i] & (1 << bit)) {
            highest = std::max(highest, first + i * 8 + bit);
            return;
          }
        }
      }
    };
    if (map[0] == jet::kUsageMapInline) {
      scan(map.data() + jet::kInlineMapBitmapOffset, map.size() - jet::kInlineMapBitmapOffset,
           Le32(map.data() + jet::kInlineMapStartPageOffset));
    } else if (map[0] == jet::kUsageMapReference) {
      const size_t bitmap = jet::kUsageMapPageBitmapOffset;
      // If the bitmap of a map page had 4092 bytes, it would cover 32736 pages, and the map page
      // in slot 2 would start at page 65472.
      const uint64_t pages_per_map_page = (header_.page_size - bitmap) * 8ull;
      for (size_t i = jet::kReferenceMapPagesOffset; i + 4 <= map.size(); i += 4) {
        const uint32_t map_page = Le32(map.data() + i);
        // An empty slot still stands for its span of pages, so the start passed to scan comes from
        // the slot's position and not from the number of map pages read.
        if (map_page == 0) continue;
        const uint8_t* p = ReadPage(map_page, what);
        if (p[0] != jet::kPageUsageMap) Fail(std::string("a page of its ") + what + " is damaged");
        scan(p + bitmap, header_.page_size - bitmap,
             ((i - jet::kReferenceMapPagesOffset) / 4) * pages_per_map_page);
      }
    } else {
      Fail(std::string("its ") + what + " has an unknown type " + std::to_string(map[0]));
    }
    return highest > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(highest);
  }

  const PageFile& file_;
  const FileHeader& header_;
  const jet::Format& format_;
  std::string_view table_name_;
  const std::string& path_;
  std::vector<uint8_t> page_;
};

}  // namespace

TableDefinition CheckTableDefinition(const PageFile& file, const FileHeader& header, uint32_t page,
                                     std::string_view table_name, const std::string& path) {
  return Checker(file, header, table_name, path).Check(page);
}

}  // namespace ktvcat
