#include "conversion/access/row_shape_check.h"

#include <algorithm>
#include <utility>

#include "conversion/access/jet_format.h"

namespace ktvcat {
namespace {

std::string Bytes(const jet::RowEntry& entry) {
  return "bytes " + std::to_string(entry.start) + " to " + std::to_string(entry.end);
}

std::string RowProblem(uint32_t row, const std::string& why) {
  return "row " + std::to_string(row) + " is damaged: " + why;
}

// Whether the row's bytes take part in the page's layout: rows read in
// place, and moved rows (whose first bytes point to where they went).
bool Occupies(const jet::RowEntry& entry) { return !entry.deleted(); }

}  // namespace

std::string RowOffsetsProblem(std::span<const uint8_t> page, bool jet3) {
  const jet::DataPage data(page, jet3 ? jet::kJet3 : jet::kJet4);
  if (!data.ok()) return data.why();
  std::vector<std::pair<jet::RowEntry, uint32_t>> rows;
  uint32_t lowest = data.page_size(), lowest_row = 0;
  for (uint32_t row = 0; row < data.row_count(); ++row) {
    const jet::RowEntry entry = data.Entry(row);
    // Even a deleted row keeps an offset inside the row area (Access keeps
    // the row's bytes, or gives it none).
    if (std::string why = data.PlaceProblem(entry); !why.empty()) return RowProblem(row, why);
    if (entry.start <= lowest) {  // the last of equal ones bounds the free space
      lowest = entry.start;
      lowest_row = row;
    }
    if (!Occupies(entry)) continue;
    if (entry.moved_away() && entry.size() < jet::kRowPointerSize) {
      return RowProblem(row, "it was moved to another page, but its " +
                                 std::to_string(entry.size()) +
                                 " bytes cannot hold the 4-byte pointer to it");
    }
    rows.emplace_back(entry, row);
  }
  // The rows fill the page from its end down to the lowest offset; what
  // lies above the row table is the free space the header records.
  if (lowest - data.row_area_start() != data.free_space()) {
    return RowProblem(lowest_row,
                      "its offset leaves " + std::to_string(lowest - data.row_area_start()) +
                          " bytes free above the rows, where the page's header records " +
                          std::to_string(data.free_space()));
  }
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].first.start < rows[i - 1].first.end) {
      const auto& [first, second] = rows[i - 1].second < rows[i].second
                                        ? std::pair(rows[i - 1], rows[i])
                                        : std::pair(rows[i], rows[i - 1]);
      return RowProblem(second.second, "its " + Bytes(second.first) + " overlap row " +
                                           std::to_string(first.second) + " (" +
                                           Bytes(first.first) + ")");
    }
  }
  return "";
}

std::string RowShapeProblem(std::span<const uint8_t> page, uint32_t row,
                            const TableRowLayout& layout) {
  const jet::Format& format = layout.jet3 ? jet::kJet3 : jet::kJet4;
  const jet::DataPage data(page, format);
  if (!data.ok() || row >= data.row_count()) return RowProblem(row, "the page lists fewer rows");
  const jet::RowEntry entry = data.Entry(row);
  if (!entry.read_in_place()) return "";
  if (std::string why = data.PlaceProblem(entry); !why.empty()) return RowProblem(row, why);
  if (entry.size() == 0) return "";  // passed over by libmdb, never decoded
  const std::span<const uint8_t> bytes = data.Bytes(entry);
  const size_t length = bytes.size();
  jet::RowParts parts;
  if (std::string why = DecodeRow(bytes, format, layout.has_variable_columns, &parts);
      !why.empty()) {
    return RowProblem(row, why);
  }
  if (layout.max_columns != 0 && parts.columns > layout.max_columns) {
    return RowProblem(row, "it says it holds " + std::to_string(parts.columns) +
                               " columns, where the table's rows hold at most " +
                               std::to_string(layout.max_columns));
  }
  // The bits of a null mask after the row's last column carry nothing:
  // real files hold set ones there (PJBlog's blog_global, ACE files).
  // The fixed columns libmdb reads from the row: the first of the table's,
  // as many as the row holds besides its variable columns.
  const size_t count_size = format.row_column_count_size;
  const size_t fixed_in_row =
      std::min<size_t>(parts.columns - parts.variable_columns, layout.fixed_columns.size());
  size_t fixed_end = count_size;
  for (size_t i = 0; i < fixed_in_row; ++i) {
    const FixedColumnPlace& column = layout.fixed_columns[i];
    fixed_end = std::max<size_t>(fixed_end, count_size + column.offset + column.size);
  }
  if (fixed_end > parts.trailer_start) {
    const size_t needed = fixed_end + (length - parts.trailer_start);
    return RowProblem(row,
                      "it is " + std::to_string(length) + " bytes long, too short for " +
                          (layout.has_variable_columns
                               ? "its fixed-length columns and the table of its " +
                                     std::to_string(parts.variable_columns) + " variable columns"
                               : std::string("its fixed-length columns and null mask")) +
                          " (" + std::to_string(needed) + " bytes)");
  }
  // A row of fixed-length columns only, none of them deleted, holds them and
  // its null mask, and in Jet 4 perhaps a variable-column count of 0 between.
  const size_t held =
      static_cast<size_t>(std::count_if(layout.column_numbers.begin(), layout.column_numbers.end(),
                                        [&](uint32_t number) { return number < parts.columns; }));
  if (!layout.has_variable_columns && !layout.jet3 && held == parts.columns) {
    const size_t exact = fixed_end + parts.null_mask_size;
    const bool trailing_count = length == exact + format.row_column_count_size &&
                                bytes[fixed_end] == 0 && bytes[fixed_end + 1] == 0;
    if (length != exact && !trailing_count) {
      return RowProblem(row, "it is " + std::to_string(length) + " bytes long, where its " +
                                 std::to_string(parts.columns) + " columns take " +
                                 std::to_string(exact));
    }
  }
  // Each variable column runs from its offset to the next; the last offset
  // ends the variable data, which lies between the fixed columns and the
  // offset table.
  size_t previous = fixed_end;
  for (size_t i = 0; i < parts.variable_offsets.size(); ++i) {
    const uint32_t offset = parts.variable_offsets[i];
    if (offset < previous || offset > parts.trailer_start) {
      return RowProblem(row, "the offset " + std::to_string(offset) + " of its variable column " +
                                 std::to_string(i) + " lies outside its variable data (" +
                                 std::to_string(previous) + " to " +
                                 std::to_string(parts.trailer_start) + ")");
    }
    previous = offset;
  }
  return "";
}

}  // namespace ktvcat
