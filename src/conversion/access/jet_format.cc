/*
 * Decodes a data page in two stages. DataPage reads the row count and gives each row's byte range
 * through Entry, PlaceProblem judges that range, and DecodeRow then splits the row's bytes,
 * working back from its end, into null mask, variable-column count and offsets. Problems come back
 * as text, empty when there is none, so a caller must look at ok() and the returned strings before
 * using the results.
 */
#include "conversion/access/jet_format.h"

#include <cstring>

#include "conversion/base/little_endian.h"

namespace ktvcat::jet {

const Format& FormatOf(AccessFormat format) {
  return format == AccessFormat::kJet3 ? kJet3 : kJet4;
}

DataPage::DataPage(std::span<const uint8_t> page, const Format& format)
    : page_(page), format_(format) {
  row_count_ = Le16(page.data() + format.data_row_count_offset);
  // The row count takes 2 bytes and each entry 2 more: on a Jet 4 page with 3 rows, 12 + 2 + 6 =
  // 20 is the first byte a row may use.
  const size_t area = format.data_row_count_offset + 2 + 2 * static_cast<size_t>(row_count_);
  if (area > page.size()) {
    why_ = "it lists " + std::to_string(row_count_) + " rows, more than a page holds";
    // With the count at zero, a loop over row_count() does not reach entries beyond the page.
    row_count_ = 0;
    row_area_start_ = static_cast<uint32_t>(page.size());
    return;
  }
  row_area_start_ = static_cast<uint32_t>(area);
}

bool DataPage::is_long_value() const {
  return is_data() && std::memcmp(page_.data() + kDataOwnerOffset, kLongValueOwner, 4) == 0;
}

uint32_t DataPage::owner() const { return Le32(page_.data() + kDataOwnerOffset); }

uint32_t DataPage::free_space() const { return Le16(page_.data() + kDataFreeSpaceOffset); }

RowEntry DataPage::Entry(uint32_t row) const {
  const uint8_t* entries = page_.data() + format_.data_row_count_offset + 2;
  RowEntry entry;
  entry.word = Le16(entries + 2 * static_cast<size_t>(row));
  entry.start = entry.word & kRowOffsetMask;
  // Rows fill the page from its end downwards, so the previous entry's offset closes this row,
  // even when that previous row is deleted; its flags are masked off.
  entry.end =
      row == 0 ? page_size() : Le16(entries + 2 * static_cast<size_t>(row - 1)) & kRowOffsetMask;
  return entry;
}

std::string DataPage::PlaceProblem(const RowEntry& entry) const {
  // The offset mask lets through values up to 8191, beyond either page size, so this test must
  // come before Bytes(), whose subspan needs a range inside the page.
  if (entry.start < row_area_start_ || entry.end > page_size() || entry.start > entry.end) {
    return "its offsets give it bytes " + std::to_string(entry.start) + " to " +
           std::to_string(entry.end) + ", outside the rows' part of the page (" +
           std::to_string(row_area_start_) + " to " + std::to_string(page_size()) + ")";
  }
  return "";
}

namespace {

std::string TooShort(size_t length, size_t needed, const std::string& what) {
  return "it is " + std::to_string(length) + " bytes long, too short for " + what + " (" +
         std::to_string(needed) + " bytes)";
}

// Jet 3: one-byte offsets, each raised by 256 for every jump-table entry
// that names an offset at or before it (as libmdb reads them). The jump
// table has one entry per 256 bytes of row; the last may be a filler that
// no offset reaches.
std::string DecodeJet3Offsets(std::span<const uint8_t> bytes, RowParts* parts) {
  const size_t length = bytes.size();
  const size_t mask = parts->null_mask_size;
  size_t jumps = (length - 1) / 256;
  // The variable-column count sits before the null mask, the jump table
  // before it, then the offsets (the first of them last).
  const size_t needed = mask + 1 + jumps + parts->variable_columns + 1 + 1;
  if (needed > length) {
    return TooShort(
        length, needed,
        "the table of its " + std::to_string(parts->variable_columns) + " variable columns");
  }
  const size_t last_offset = length - mask - jumps - 2;  // the first offset's byte
  // A row of 257 bytes with a 2-byte null mask and 3 variable columns has jumps = 1, yet its
  // offset table starts at byte 249, below 256, so that jump byte is a filler and must not raise
  // an offset.
  if ((last_offset - parts->variable_columns) / 256 < jumps) --jumps;
  size_t used = 0;
  parts->variable_offsets.resize(parts->variable_columns + 1);
  for (uint32_t i = 0; i <= parts->variable_columns; ++i) {
    while (used < jumps && bytes[length - mask - 2 - used] == i) ++used;
    // Each jump passed so far adds 256: a stored byte of 10 after one jump means offset 266.
    parts->variable_offsets[i] = bytes[last_offset - i] + static_cast<uint32_t>(used * 256);
  }
  parts->trailer_start = static_cast<uint32_t>(last_offset - parts->variable_columns);
  return "";
}

std::string DecodeJet4Offsets(std::span<const uint8_t> bytes, RowParts* parts) {
  const size_t length = bytes.size();
  const size_t mask = parts->null_mask_size;
  if (parts->variable_columns == 0) {
    // No variable column to read: a row written before the table had any
    // ends with the count alone, without the end of the variable data.
    parts->trailer_start = static_cast<uint32_t>(length - mask - 2);
    return "";
  }
  const size_t needed = mask + 2 + 2 * (static_cast<size_t>(parts->variable_columns) + 1);
  if (needed > length) {
    return TooShort(
        length, needed,
        "the table of its " + std::to_string(parts->variable_columns) + " variable columns");
  }
  parts->variable_offsets.resize(parts->variable_columns + 1);
  for (uint32_t i = 0; i <= parts->variable_columns; ++i) {
    // In a 40-byte row with a 2-byte null mask and 3 variable columns, offset 0 is read at byte 34
    // and offset 3, the end of the data, at byte 28, which is also trailer_start.
    parts->variable_offsets[i] =
        Le16(bytes.data() + length - mask - 4 - 2 * static_cast<size_t>(i));
  }
  parts->trailer_start = static_cast<uint32_t>(length - needed);
  return "";
}

}  // namespace

std::string DecodeRow(std::span<const uint8_t> bytes, const Format& format,
                      bool has_variable_columns, RowParts* parts) {
  *parts = RowParts();
  const size_t length = bytes.size();
  const size_t count_size = format.row_column_count_size;
  if (length < count_size) return TooShort(length, count_size, "its column count");
  parts->columns = count_size == 1 ? bytes[0] : Le16(bytes.data());
  if (parts->columns == 0) return "it says it holds no columns";
  parts->null_mask_size = (parts->columns + 7) / 8;
  const size_t mask = parts->null_mask_size;
  if (count_size + mask > length) {
    return TooShort(length, count_size + mask,
                    "the null mask of its " + std::to_string(parts->columns) + " columns");
  }
  // This is final for a table without variable columns; otherwise the offset decoders replace it.
  parts->trailer_start = static_cast<uint32_t>(length - mask);
  if (!has_variable_columns) return "";
  if (count_size + mask + count_size > length) {
    return TooShort(length, count_size + mask + count_size,
                    "its null mask and variable-column count");
  }
  parts->variable_columns =
      count_size == 1 ? bytes[length - mask - 1] : Le16(bytes.data() + length - mask - 2);
  // Checked before the decoders size variable_offsets from this count.
  if (parts->variable_columns > parts->columns) {
    return "it lists " + std::to_string(parts->variable_columns) + " variable columns of " +
           std::to_string(parts->columns) + " columns";
  }
  return format.jet3 ? DecodeJet3Offsets(bytes, parts) : DecodeJet4Offsets(bytes, parts);
}

}  // namespace ktvcat::jet
