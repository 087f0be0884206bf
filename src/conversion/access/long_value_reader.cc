/*
 * Turns a stored long-value field into its full bytes by reading pages straight from the file.
 * Read decodes the 12-byte header and takes one of three routes: a copy of the inline data, one
 * row, or a chain of rows joined by pointers. The last two go through Row, which checks the page
 * and the row and returns a view into a single page buffer shared by all calls, so a view must be
 * used before the next Row call. CheckChainEnds follows the same pointers without collecting data.
 */
#include "conversion/access/long_value_reader.h"

#include <algorithm>
#include <unordered_set>

#include "conversion/access/jet_format.h"
#include "conversion/access/row_shape_check.h"
#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

constexpr size_t kFieldHeaderSize = jet::kLongValueFieldSize;
constexpr uint32_t kInline = jet::kLongValueInline;
constexpr uint32_t kSinglePage = jet::kLongValueSingleRow;
constexpr uint32_t kLengthMask = jet::kLongValueLengthMask;
// Bounds a walk at 1,048,576 rows, which also bounds the set of rows remembered to detect loops.
constexpr size_t kMaxChainRows = 1u << 20;

// The row is the low byte and the page the rest: 0x00012A03 is row 3 of page 298.
ConversionError LoopError(uint32_t pg_row) {
  return ConversionError("its long-value chain loops: it comes back to row " +
                         std::to_string(pg_row & 0xff) + " of page " + std::to_string(pg_row >> 8) +
                         " (the file is damaged)");
}

}  // namespace

// The buffer gets its full page size once, so each ReadAt in Row asks for exactly one page.
LongValueReader::LongValueReader(const PageFile& file, const FileHeader& header)
    : file_(file), header_(header), page_(header.page_size) {}

std::span<const uint8_t> LongValueReader::Row(uint32_t pg_row) {
  const uint32_t page = jet::PointerPage(pg_row);
  const uint32_t row = jet::PointerRow(pg_row);
  // Page 0 is refused here, which leaves 0 free to mean "nothing cached" in cached_page_.
  if (page == 0 || page >= header_.page_count) {
    throw ConversionError("its long value points to page " + std::to_string(page) +
                          ", beyond the end of the file");
  }
  const jet::Format& format = jet::FormatOf(header_.format);
  if (page != cached_page_) {
    // Forgotten before the read: if ReadAt throws halfway, the buffer no longer holds the old
    // page, and a later request for that page must not be answered from it.
    cached_page_ = 0;
    file_.ReadAt(static_cast<uint64_t>(page) * header_.page_size, page_);
    // The rows of a long-value page lie inside its row area without
    // overlapping, as those of a table's data page do.
    const jet::DataPage data(page_, format);
    // Checked once per load, not per row. Other kinds of page skip it and are refused by the tests
    // below, which run on cached pages too.
    if (data.is_long_value() && data.ok()) {
      if (const std::string why = RowOffsetsProblem(page_, format.jet3); !why.empty()) {
        throw ConversionError("its long value lies on page " + std::to_string(page) + ", whose " +
                              why + " (the file is damaged)");
      }
    }
    cached_page_ = page;
  }
  const jet::DataPage data(page_, format);
  if (!data.is_long_value()) {
    throw ConversionError("its long value points to page " + std::to_string(page) +
                          ", which is not a long-value page");
  }
  if (!data.ok() || row >= data.row_count()) {
    throw ConversionError("its long value points to a missing row " + std::to_string(row) +
                          " of page " + std::to_string(page));
  }
  const jet::RowEntry entry = data.Entry(row);
  if (entry.deleted() || !data.PlaceProblem(entry).empty()) {
    throw ConversionError("its long value row " + std::to_string(row) + " of page " +
                          std::to_string(page) + " is damaged");
  }
  return data.Bytes(entry);
}

// The output is cleared first, so an earlier value never survives an error; a chain that fails
// midway does leave its first bytes there.
void LongValueReader::Read(std::span<const uint8_t> field, std::vector<uint8_t>* out) {
  out->clear();
  if (field.size() < kFieldHeaderSize) {
    throw ConversionError("its long-value field is " + std::to_string(field.size()) +
                          " bytes, shorter than its 12-byte header");
  }
  const uint32_t word = Le32(field.data());
  const size_t length = word & kLengthMask;
  // Tested before the single-row flag, so a field with both is read as inline. Bytes beyond the
  // recorded length are ignored.
  if (word & kInline) {
    const auto data = field.subspan(kFieldHeaderSize);
    if (data.size() < length) throw ConversionError("its inline long value is cut short");
    out->assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    return;
  }
  uint32_t pg_row = Le32(field.data() + jet::kLongValuePointerOffset);
  if (word & kSinglePage) {
    const auto data = Row(pg_row);
    // Access stores such a value as a row of its exact length.
    if (data.size() != length) {
      throw ConversionError("its long value of " + std::to_string(length) + " bytes lies in row " +
                            std::to_string(jet::PointerRow(pg_row)) + " of page " +
                            std::to_string(jet::PointerPage(pg_row)) + ", which is " +
                            std::to_string(data.size()) + " bytes long (the file is damaged)");
    }
    out->assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    return;
  }
  if ((word & ~kLengthMask) != 0) throw ConversionError("its long-value field has unknown flags");
  out->reserve(length);
  // Loops are judged per value, so the rows of the previous value must not count.
  chain_rows_.clear();
  // The length is tested before any row is read, so a value of length 0 needs no valid pointer.
  for (size_t rows = 0; out->size() < length; ++rows) {
    if (pg_row == 0 || rows == kMaxChainRows) {
      throw ConversionError("its long value ends after " + std::to_string(out->size()) + " of " +
                            std::to_string(length) + " bytes");
    }
    // A chain that comes back to one of its rows would repeat data up to the
    // recorded length and pass for a value.
    if (!chain_rows_.insert(pg_row).second) throw LoopError(pg_row);
    const auto row = Row(pg_row);
    if (row.size() < jet::kRowPointerSize) throw ConversionError("its long-value chain is damaged");
    // Kept for the error message, since pg_row moves on to the next row here.
    const uint32_t at = pg_row;
    pg_row = Le32(row.data());
    // For a value of 5000 bytes in rows holding 4000 and 1000, take is 4000, then 1000, and the
    // second pointer must be 0. If the second row held 1010, take would still be 1000 and the
    // value would be refused for 10 bytes more.
    const size_t held = row.size() - jet::kRowPointerSize;
    const size_t take = std::min(held, length - out->size());
    out->insert(out->end(), row.begin() + jet::kRowPointerSize,
                row.begin() + jet::kRowPointerSize + static_cast<std::ptrdiff_t>(take));
    // Access writes a chain's rows to the value's exact length: a last row
    // with more bytes, or a pointer on from it, is a row read off its start.
    if (out->size() == length && (take != held || pg_row != 0)) {
      throw ConversionError("its long value of " + std::to_string(length) + " bytes ends in row " +
                            std::to_string(jet::PointerRow(at)) + " of page " +
                            std::to_string(jet::PointerPage(at)) + ", which " +
                            (take != held ? "holds " + std::to_string(held - take) + " bytes more"
                                          : "points on to another row") +
                            " (the file is damaged)");
    }
  }
}

// Ignores the recorded length and goes on until a pointer is 0, so it also covers rows that Read
// would never reach. A first pointer of 0 passes without reading a page.
void LongValueReader::CheckChainEnds(std::span<const uint8_t> field) {
  if (field.size() < kFieldHeaderSize) {
    throw ConversionError("its long-value field is shorter than its 12-byte header");
  }
  const uint32_t word = Le32(field.data());
  if ((word & (kInline | kSinglePage)) != 0) return;
  std::unordered_set<uint32_t> seen;
  for (uint32_t pg_row = Le32(field.data() + jet::kLongValuePointerOffset); pg_row != 0;) {
    if (!seen.insert(pg_row).second) throw LoopError(pg_row);
    if (seen.size() > kMaxChainRows) throw ConversionError("its long-value chain does not end");
    const auto row = Row(pg_row);
    // Four bytes are the next pointer alone; a row without data is accepted as a link.
    if (row.size() < 4) throw ConversionError("its long-value chain is damaged");
    pg_row = Le32(row.data());
  }
}

}  // namespace ktvcat
