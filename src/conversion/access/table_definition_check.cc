#include "conversion/access/table_definition_check.h"

#include <algorithm>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

constexpr uint8_t kDataPage = 0x01;
constexpr uint8_t kTableDefinitionPage = 0x02;
constexpr uint8_t kUsageMapPage = 0x05;
constexpr size_t kMaxDefinitionPages = 256;
constexpr uint32_t kMaxColumns = 256;  // libmdb keeps one field per column on its stack.

struct Layout {
  size_t row_count_offset;
  size_t num_cols_offset;
  size_t num_real_indexes_offset;
  size_t usage_map_offset;
  size_t free_map_offset;
  size_t columns_start;
  size_t real_index_entry_size;
  size_t column_entry_size;
  size_t name_length_size;
  size_t column_number_offset;
  size_t precision_offset;
  size_t scale_offset;
  size_t ext_flags_offset;  // 0: the format has no extended flags
};

constexpr Layout kJet3Layout = {8, 25, 31, 35, 39, 43, 8, 18, 1, 1, 7, 8, 0};
constexpr Layout kJet4Layout = {12, 45, 51, 55, 59, 63, 12, 25, 2, 5, 11, 12, 16};
constexpr uint8_t kExtFlagCalculated = 0xC0;

class Checker {
 public:
  Checker(const PageFile& file, const FileHeader& header, std::string_view table_name,
          const std::string& path)
      : file_(file),
        header_(header),
        layout_(header.format == AccessFormat::kJet3 ? kJet3Layout : kJet4Layout),
        table_name_(table_name),
        path_(path),
        page_(header.page_size) {}

  std::vector<ColumnFacts> Check(uint32_t first_page) {
    std::vector<uint8_t> definition = ReadDefinition(first_page);
    auto need = [&](size_t end, const char* what) {
      if (end > definition.size()) Fail(std::string("its definition ends inside ") + what);
    };
    need(layout_.columns_start, "the table header");
    const uint8_t* d = definition.data();
    const uint32_t num_cols = Le16(d + layout_.num_cols_offset);
    const uint32_t num_real_indexes = Le32(d + layout_.num_real_indexes_offset);
    if (num_cols == 0 || num_cols > kMaxColumns) {
      Fail("its definition lists " + std::to_string(num_cols) + " columns");
    }
    if (num_real_indexes > 1000) {
      Fail("its definition lists " + std::to_string(num_real_indexes) + " indexes");
    }
    size_t pos = layout_.columns_start + num_real_indexes * layout_.real_index_entry_size;
    need(pos + num_cols * layout_.column_entry_size, "the column descriptions");
    std::vector<ColumnFacts> columns(num_cols);
    for (ColumnFacts& column : columns) {
      const uint8_t* entry = d + pos;
      column.number = static_cast<uint16_t>(Le16(entry + layout_.column_number_offset));
      column.precision = entry[layout_.precision_offset];
      column.scale = entry[layout_.scale_offset];
      column.sort_order = static_cast<uint16_t>(Le16(entry + layout_.precision_offset));
      column.calculated = layout_.ext_flags_offset != 0 &&
                          (entry[layout_.ext_flags_offset] & kExtFlagCalculated) != 0;
      pos += layout_.column_entry_size;
    }
    for (uint32_t i = 0; i < num_cols; ++i) {
      need(pos + layout_.name_length_size, "the column names");
      const size_t length = layout_.name_length_size == 1 ? d[pos] : Le16(d + pos);
      pos += layout_.name_length_size + length;
      need(pos, "the column names");
    }
    CheckUsageMap(Le32(d + layout_.usage_map_offset), "usage map", /*check_pages=*/true);
    CheckUsageMap(Le32(d + layout_.free_map_offset), "free-space map", /*check_pages=*/false);
    std::stable_sort(
        columns.begin(), columns.end(),
        [](const ColumnFacts& a, const ColumnFacts& b) { return a.number < b.number; });
    return columns;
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
      if (count == kMaxDefinitionPages) Fail("its definition pages form a loop");
      const uint8_t* p = ReadPage(number, "definition");
      if (p[0] != kTableDefinitionPage) {
        Fail("page " + std::to_string(number) + " is not a table definition page");
      }
      definition.insert(definition.end(), p + (count == 0 ? 0 : 8), p + header_.page_size);
      number = Le32(p + 4);
    }
    return definition;
  }

  // Checks the map stored in row (pg_row & 0xff) of page (pg_row >> 8).
  void CheckUsageMap(uint32_t pg_row, const char* what, bool check_pages) {
    const uint32_t row = pg_row & 0xff;
    const uint8_t* p = ReadPage(pg_row >> 8, what);
    if (p[0] != kDataPage) Fail(std::string("the page of its ") + what + " is not a data page");
    const size_t rco = layout_.row_count_offset;
    const uint32_t rows = Le16(p + rco);
    if (row >= rows || rco + 2 + 2 * (row + 1) > header_.page_size) {
      Fail(std::string("its ") + what + " row is missing");
    }
    const uint32_t start = Le16(p + rco + 2 + 2 * row) & 0x1fff;
    const uint32_t end = row == 0 ? header_.page_size : Le16(p + rco + 2 * row) & 0x1fff;
    if (start >= end || end > header_.page_size) Fail(std::string("its ") + what + " is damaged");
    if (end - start < 5) Fail(std::string("its ") + what + " is empty");
    if (!check_pages) return;
    std::vector<uint8_t> map(p + start, p + end);
    const uint32_t highest = HighestMappedPage(map, what);
    if (highest >= header_.page_count) {
      Fail("its " + std::string(what) + " lists page " + std::to_string(highest) +
           ", beyond the end of the file (" + std::to_string(header_.page_count) + " pages)");
    }
  }

  // The highest page number that the map marks as used (0 when none).
  uint32_t HighestMappedPage(const std::vector<uint8_t>& map, const char* what) {
    uint64_t highest = 0;
    auto scan = [&](const uint8_t* bits, size_t size, uint64_t first) {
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
    if (map[0] == 0) {
      scan(map.data() + 5, map.size() - 5, Le32(map.data() + 1));
    } else if (map[0] == 1) {
      const uint64_t pages_per_map_page = (header_.page_size - 4) * 8ull;
      for (size_t i = 1; i + 4 <= map.size(); i += 4) {
        const uint32_t map_page = Le32(map.data() + i);
        if (map_page == 0) continue;
        const uint8_t* p = ReadPage(map_page, what);
        if (p[0] != kUsageMapPage) Fail(std::string("a page of its ") + what + " is damaged");
        scan(p + 4, header_.page_size - 4, ((i - 1) / 4) * pages_per_map_page);
      }
    } else {
      Fail(std::string("its ") + what + " has an unknown type " + std::to_string(map[0]));
    }
    return highest > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(highest);
  }

  const PageFile& file_;
  const FileHeader& header_;
  const Layout& layout_;
  std::string_view table_name_;
  const std::string& path_;
  std::vector<uint8_t> page_;
};

}  // namespace

std::vector<ColumnFacts> CheckTableDefinition(const PageFile& file, const FileHeader& header,
                                              uint32_t page, std::string_view table_name,
                                              const std::string& path) {
  return Checker(file, header, table_name, path).Check(page);
}

}  // namespace ktvcat
