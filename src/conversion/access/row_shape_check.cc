#include "conversion/access/row_shape_check.h"

#include <algorithm>
#include <utility>

#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

constexpr uint32_t kOffsetMask = 0x1fff;
constexpr uint32_t kNotHereFlag = 0x4000;  // deleted (with 0x8000), or moved to another page

struct RowSpan {
  uint32_t start = 0;
  uint32_t end = 0;  // one past the last byte
};

size_t RowCountOffset(bool jet3) { return jet3 ? 8 : 12; }

uint32_t RowCount(std::span<const uint8_t> page, bool jet3) {
  return Le16(page.data() + RowCountOffset(jet3));
}

// The first byte after the offset table: rows may not start before it.
size_t RowAreaStart(std::span<const uint8_t> page, bool jet3) {
  return RowCountOffset(jet3) + 2 + 2 * static_cast<size_t>(RowCount(page, jet3));
}

uint32_t OffsetEntry(std::span<const uint8_t> page, bool jet3, uint32_t row) {
  return Le16(page.data() + RowCountOffset(jet3) + 2 + 2 * static_cast<size_t>(row));
}

// The bytes of row `row` as libmdb takes them: from its offset to the offset
// of the row before it, or to the end of the page for row 0.
RowSpan SpanOf(std::span<const uint8_t> page, bool jet3, uint32_t row) {
  RowSpan span;
  span.start = OffsetEntry(page, jet3, row) & kOffsetMask;
  span.end = row == 0 ? static_cast<uint32_t>(page.size())
                      : OffsetEntry(page, jet3, row - 1) & kOffsetMask;
  return span;
}

bool IsLive(std::span<const uint8_t> page, bool jet3, uint32_t row) {
  return (OffsetEntry(page, jet3, row) & kNotHereFlag) == 0;
}

std::string Bytes(const RowSpan& span) {
  return "bytes " + std::to_string(span.start) + " to " + std::to_string(span.end);
}

// Why the live row's span cannot be a row of the page ("" when it can).
std::string SpanProblem(std::span<const uint8_t> page, bool jet3, uint32_t row) {
  const RowSpan span = SpanOf(page, jet3, row);
  const size_t area = RowAreaStart(page, jet3);
  // An empty row (start == end) is one libmdb passes over; TableScanCheck
  // reports it as such.
  if (span.start < area || span.end > page.size() || span.start > span.end) {
    return "its offsets give it " + Bytes(span) + ", outside the rows' part of the page (" +
           std::to_string(area) + " to " + std::to_string(page.size()) + ")";
  }
  return "";
}

std::string RowProblem(uint32_t row, const std::string& why) {
  return "row " + std::to_string(row) + " is damaged: " + why;
}

}  // namespace

std::string RowOffsetsProblem(std::span<const uint8_t> page, bool jet3) {
  if (RowAreaStart(page, jet3) > page.size()) {
    return "it lists " + std::to_string(RowCount(page, jet3)) + " rows, more than a page holds";
  }
  std::vector<std::pair<RowSpan, uint32_t>> spans;
  for (uint32_t row = 0; row < RowCount(page, jet3); ++row) {
    if (!IsLive(page, jet3, row)) continue;
    if (std::string why = SpanProblem(page, jet3, row); !why.empty()) return RowProblem(row, why);
    spans.emplace_back(SpanOf(page, jet3, row), row);
  }
  std::sort(spans.begin(), spans.end(),
            [](const auto& a, const auto& b) { return a.first.start < b.first.start; });
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first.start < spans[i - 1].first.end) {
      const auto [first, second] = std::minmax(spans[i - 1].second, spans[i].second);
      return RowProblem(second, "its " + Bytes(SpanOf(page, jet3, second)) + " overlap row " +
                                    std::to_string(first) + " (" +
                                    Bytes(SpanOf(page, jet3, first)) + ")");
    }
  }
  return "";
}

std::string RowShapeProblem(std::span<const uint8_t> page, uint32_t row, const RowLayout& layout) {
  const bool jet3 = layout.jet3;
  if (RowAreaStart(page, jet3) > page.size() || row >= RowCount(page, jet3)) {
    return RowProblem(row, "the page lists fewer rows");
  }
  if (!IsLive(page, jet3, row)) return "";
  if (std::string why = SpanProblem(page, jet3, row); !why.empty()) return RowProblem(row, why);
  const RowSpan span = SpanOf(page, jet3, row);
  if (span.start == span.end) return "";  // passed over by libmdb, never decoded
  const uint8_t* bytes = page.data() + span.start;
  const size_t length = span.end - span.start;
  const size_t count_size = jet3 ? 1 : 2;
  const auto too_short = [&](size_t needed, const std::string& what) {
    return RowProblem(row, "it is " + std::to_string(length) + " bytes long, too short for " +
                               what + " (" + std::to_string(needed) + " bytes)");
  };
  if (length < count_size) return too_short(count_size, "its column count");
  const uint32_t columns = jet3 ? bytes[0] : Le16(bytes);
  if (columns == 0) return RowProblem(row, "it says it holds no columns");
  const size_t mask = (columns + 7) / 8;
  if (count_size + mask > length) {
    return too_short(count_size + mask,
                     "the null mask of its " + std::to_string(columns) + " columns");
  }
  if (jet3) return "";

  // Jet 4: column count, fixed columns, variable columns, then from the end:
  // null mask, variable-column count, the variable columns' offsets (last
  // first) and the end of their data.
  uint32_t variable = 0;
  if (layout.has_variable_columns) {
    if (count_size + mask + 2 > length) {
      return too_short(count_size + mask + 2, "its null mask and variable-column count");
    }
    variable = Le16(bytes + length - mask - 2);
    if (variable > columns) {
      return RowProblem(row, "it lists " + std::to_string(variable) + " variable columns of " +
                                 std::to_string(columns) + " columns");
    }
  }
  // The fixed columns the row holds: those numbered below its column count
  // (a row written before a column was added does not hold it).
  size_t fixed_end = count_size;
  for (const FixedColumnPlace& column : layout.fixed_columns) {
    if (column.number >= columns) continue;
    fixed_end = std::max<size_t>(fixed_end, count_size + column.offset + column.size);
  }
  if (!layout.has_variable_columns) {
    if (fixed_end + mask > length) {
      return too_short(fixed_end + mask, "its fixed-length columns and null mask");
    }
    // Nothing lies between the fixed columns and the null mask: a longer row
    // takes its null mask from bytes that are not one.
    if (fixed_end + mask != length) {
      return RowProblem(row, "it is " + std::to_string(length) + " bytes long, where its " +
                                 std::to_string(columns) + " columns take " +
                                 std::to_string(fixed_end + mask));
    }
    return "";
  }
  const size_t trailer = mask + 2 + 2 * (static_cast<size_t>(variable) + 1);
  if (fixed_end + trailer > length) {
    return too_short(fixed_end + trailer, "its fixed-length columns and the table of its " +
                                              std::to_string(variable) + " variable columns");
  }
  // Offsets from the row's start, the last one the end of the variable data.
  size_t previous = fixed_end;
  for (uint32_t i = 0; i <= variable; ++i) {
    const uint32_t offset = Le16(bytes + length - mask - 4 - 2 * static_cast<size_t>(i));
    if (offset < previous || offset > length - trailer) {
      return RowProblem(row, "the offset " + std::to_string(offset) + " of its variable column " +
                                 std::to_string(i) + " lies outside its variable data (" +
                                 std::to_string(previous) + " to " +
                                 std::to_string(length - trailer) + ")");
    }
    previous = offset;
  }
  return "";
}

}  // namespace ktvcat
