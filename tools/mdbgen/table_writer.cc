/*
 * Builds one table of a Jet 4 database in a page file. The constructor validates the declaration,
 * fixes where each column sits in a row and reserves the definition pages, since data pages are
 * created with the definition's page number. AddRow then encodes rows in order, sends large long
 * values to their own pages, stores the row bytes and gives the indexes the row's place. Finish
 * flushes the pages still being filled, writes the indexes and usage maps, and fills in the
 * reserved definition last, because it records their page numbers and the row counts. The row
 * counter ties these together: it numbers rows from 1, and that number decides which columns a row
 * holds and whether it is moved or deleted.
 */
#include "mdbgen/table_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "mdbgen/jet4_format.h"
#include "mdbgen/jet4_text.h"

namespace mdbgen {
namespace {

// Deleted columns count towards this limit, since they stay in the column list.
constexpr size_t kMaxColumns = 255;
constexpr size_t kMaxNameLength = 64;

// Folds ASCII letters only. Other bytes, including those of multi-byte UTF-8 characters, pass
// unchanged, so two names that differ only in the case of an accented letter count as different.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The length limit applies to UTF-16 units rather than UTF-8 bytes, so a character outside the
// Basic Multilingual Plane uses up two of the 64.
std::u16string CheckedName(std::string_view what, const std::string& name) {
  const std::u16string name16 = Utf8ToUtf16(name);
  if (name16.empty()) throw std::runtime_error(std::string(what) + " has an empty name");
  if (name16.size() > kMaxNameLength) {
    throw std::runtime_error(std::string(what) + " name '" + name +
                             "' is longer than 64 characters");
  }
  return name16;
}

// Appends the length in bytes as 16 bits, low byte first, then the UTF-16 units low byte first,
// with no terminator. "Id" becomes 04 00 49 00 64 00.
void PutName(std::string& out, const std::u16string& name) {
  const auto bytes = static_cast<uint32_t>(name.size() * 2);
  out.push_back(static_cast<char>(bytes & 0xff));
  out.push_back(static_cast<char>(bytes >> 8));
  for (char16_t c : name) {
    out.push_back(static_cast<char>(c & 0xff));
    out.push_back(static_cast<char>(c >> 8));
  }
}

// The pointer goes stale as soon as the string grows, so callers fetch it again after every resize
// or append.
uint8_t* At(std::string& s, size_t offset) { return reinterpret_cast<uint8_t*>(s.data()) + offset; }

}  // namespace

// The steps depend on each other: the shape and index checks come after the columns are laid out,
// as index keys need the column numbers, and the definition can be measured only once the columns
// and indexes are known.
TableWriter::TableWriter(PageFile& file, std::string name, std::vector<ColumnSpec> columns,
                         uint32_t sort_order_lcid, bool system_table,
                         std::optional<uint32_t> definition_page, std::vector<IndexSpec> indexes,
                         TableShape shape)
    : file_(file),
      name_(std::move(name)),
      columns_(std::move(columns)),
      lcid_(sort_order_lcid),
      system_(system_table),
      shape_(std::move(shape)) {
  const std::string where = "table '" + name_ + "'";
  try {
    CheckedName("the table", name_);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(where + ": " + e.what());
  }
  if (columns_.empty()) throw std::runtime_error(where + ": a table needs at least one column");
  if (columns_.size() > kMaxColumns) {
    throw std::runtime_error(where + ": " + std::to_string(columns_.size()) +
                             " columns, more than the 255 a table can have");
  }
  LayOutColumns(where);
  CheckShape(where);
  SetUpIndexes(std::move(indexes), where);

  // A trial run with zero page numbers and no index results. Those values go into fixed-width
  // fields, so the length already equals that of the definition Finish will write.
  const size_t definition_size = DefinitionBytes(0, 0, {}).size();
  const size_t continuation = jet4::kPageSize - jet4::kTdefContinuationHeader;
  // The first page holds a full page of the definition and later pages lose a header each, so the
  // excess is divided by the continuation size, rounding up. One byte over a page gives 1 + 1 = 2
  // pages.
  definition_page_count_ =
      definition_size <= jet4::kPageSize
          ? 1
          : 1 + static_cast<uint32_t>((definition_size - jet4::kPageSize + continuation - 1) /
                                      continuation);
  // A page number given by the caller reserves a single page, whereas Finish writes a longer
  // definition to consecutive pages from definition_page_ on.
  if (definition_page) {
    if (definition_page_count_ != 1) throw std::logic_error("the catalogue needs one page");
    definition_page_ = *definition_page;
  } else {
    definition_page_ = file_.Allocate(definition_page_count_);
  }
}

// Works in two passes: the first checks columns in declaration order and settles their numbers,
// the second walks them in number order to hand out places in the row. Deleted columns go through
// both, so they keep their number and their space.
void TableWriter::LayOutColumns(const std::string& where) {
  std::vector<std::string> seen;
  for (size_t i = 0; i < columns_.size(); ++i) {
    const ColumnSpec& column = columns_[i];
    const std::string column_where = where + ", column '" + column.name + "': ";
    try {
      CheckedName("the column", column.name);
      layouts_.push_back(LayoutOf(column));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(column_where + e.what());
    }
    const std::string key = Lower(column.name);
    // Deleted columns are in this list too, so a new column cannot reuse the name of a deleted
    // one.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
      throw std::runtime_error(column_where + "the name is used twice");
    }
    seen.push_back(key);
    if (column.number >= static_cast<int>(columns_.size()) ||
        (column.number < 0 && column.number != kNumberedByPosition)) {
      throw std::runtime_error(column_where + "number " + std::to_string(column.number) +
                               " is not one of the table's " + std::to_string(columns_.size()) +
                               " column numbers (0 to " + std::to_string(columns_.size() - 1) +
                               ")");
    }
    if (!column.deleted) ++live_columns_;
  }
  // Rows hold the columns in the order of their numbers.
  numbers_.resize(columns_.size());
  // The column count, which is no valid position, marks a number not yet taken. With n columns and
  // n distinct numbers from 0 to n - 1, no mark is left after the loop, so by_number_ can be
  // indexed without further checks.
  by_number_.assign(columns_.size(), columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    numbers_[i] = columns_[i].number == kNumberedByPosition
                      ? static_cast<uint16_t>(i)
                      : static_cast<uint16_t>(columns_[i].number);
    // Explicit and positional numbers can clash: of two columns, the first declared as number 1
    // and the second numbered by position, both want 1, and the second is reported.
    if (by_number_[numbers_[i]] != columns_.size()) {
      throw std::runtime_error(where + ", column '" + columns_[i].name + "': number " +
                               std::to_string(numbers_[i]) + " is also column '" +
                               columns_[by_number_[numbers_[i]]].name + "'");
    }
    by_number_[numbers_[i]] = i;
  }
  fixed_offsets_.assign(columns_.size(), 0);
  var_indexes_.assign(columns_.size(), 0);
  uint16_t fixed_offset = 0;
  int64_t added_after = 0;
  // Entry k describes a row holding the first k columns, so both lists start with an entry for
  // none. For a 4-byte fixed column, a variable one and a 2-byte fixed one they become 0, 4, 4, 6
  // and 0, 0, 1, 1.
  fixed_area_of_first_.push_back(0);
  var_count_of_first_.push_back(0);
  for (size_t i : by_number_) {
    const ColumnSpec& column = columns_[i];
    // EncodeRow drops columns from the highest number down, which works only if added_after_row
    // never decreases along the numbers. Values of 0, 0, 5 pass and 0, 5, 3 fail. Starting from 0
    // also rejects negative values.
    if (column.added_after_row < added_after) {
      throw std::runtime_error(where + ", column '" + column.name + "': added after row " +
                               std::to_string(column.added_after_row) +
                               ", before a column numbered ahead of it (added after row " +
                               std::to_string(added_after) +
                               "): columns are numbered in the order they were added");
    }
    added_after = column.added_after_row;
    const ColumnLayout& layout = layouts_[i];
    // Fixed and variable columns are counted separately: a fixed column gets a byte offset within
    // the fixed area, a variable one gets its rank among the variable columns.
    if (layout.fixed) {
      fixed_offsets_[i] = fixed_offset;
      fixed_offset = static_cast<uint16_t>(fixed_offset + layout.fixed_size);
    } else {
      var_indexes_[i] = static_cast<uint16_t>(var_count_++);
    }
    fixed_area_of_first_.push_back(fixed_offset);
    var_count_of_first_.push_back(var_count_);
  }
  if (live_columns_ == 0) {
    throw std::runtime_error(where + ": a table needs at least one column that is not deleted");
  }
}

// Row numbers past the end cannot be detected here because the number of rows is not known yet.
// Finish checks for them.
void TableWriter::CheckShape(const std::string& where) {
  // The count is stored in an unsigned 32-bit field of the definition.
  if (shape_.recorded_rows && (*shape_.recorded_rows < 0 || *shape_.recorded_rows > UINT32_MAX)) {
    throw std::runtime_error(where + ": a recorded row count of " +
                             std::to_string(*shape_.recorded_rows) +
                             " does not fit the definition");
  }
  // Both lists fill one map, so a row named in both is rejected just like one named twice in the
  // same list.
  for (const auto& [rows, within_page] :
       {std::pair{&shape_.moved_rows, false}, std::pair{&shape_.moved_within_page_rows, true}}) {
    for (int64_t row : *rows) {
      if (row < 1 || !moved_rows_.emplace(row, within_page).second) {
        throw std::runtime_error(where + ": moved row " + std::to_string(row) +
                                 " is not a row number (from 1) or is named twice");
      }
    }
  }
  // Runs after the moved rows are collected, because it looks them up to refuse a row that is both
  // moved and deleted.
  for (int64_t row : shape_.deleted_rows) {
    if (row < 1 || !deleted_rows_.insert(row).second || moved_rows_.count(row) != 0) {
      throw std::runtime_error(where + ": deleted row " + std::to_string(row) +
                               " is not a row number (from 1), is named twice or is also moved");
    }
  }
}

void TableWriter::SetUpIndexes(std::vector<IndexSpec> indexes, const std::string& where) {
  for (IndexSpec& index : indexes) {
    // Built before the index is moved into its writer, so that the message in the last handler can
    // still name it.
    const std::string index_where = where + ", index '" + index.name + "': ";
    try {
      CheckedName("the index", index.name);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(index_where + e.what());
    }
    for (const IndexWriter& other : indexes_) {
      if (Lower(other.spec().name) == Lower(index.name)) {
        throw std::runtime_error(index_where + "the name is used twice");
      }
    }
    std::vector<IndexWriter::KeyColumn> key;
    for (const std::string& column_name : index.columns) {
      size_t i = 0;
      while (i < columns_.size() && Lower(columns_[i].name) != Lower(column_name)) ++i;
      // A deleted column still has an entry in columns_ but cannot be part of a key.
      if (i == columns_.size() || columns_[i].deleted) {
        throw std::runtime_error(index_where + "no column '" + column_name + "'");
      }
      // The key keeps both the position in columns_, which is how AddRow's encoded values are
      // ordered, and the column number, which the definition records.
      key.push_back({i, numbers_[i], columns_[i].kind});
    }
    try {
      indexes_.emplace_back(std::move(index), std::move(key));
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(index_where + e.what());
    }
  }
  if (std::count_if(indexes_.begin(), indexes_.end(),
                    [](const IndexWriter& index) { return index.spec().primary; }) > 1) {
    throw std::runtime_error(where + ": a table has at most one primary key");
  }
}

// Rows must arrive in their final order, as the position in the sequence is the row's number.
// row_count_ goes up only once a row is stored and indexed, so a row that throws does not use up a
// number.
void TableWriter::AddRow(std::span<const nlohmann::json> values) {
  const int64_t number = row_count_ + 1;
  const std::string where = "table '" + name_ + "', row " + std::to_string(number);
  std::vector<EncodedValue> encoded;
  // Deleted rows are encoded too, which checks their values and stores any long values they keep
  // outside the row, although the row's own bytes are then dropped.
  const std::string row = EncodeRow(values, number, where, &encoded);

  RowPlace place;
  if (deleted_rows_.count(number) != 0) {
    // Access reclaims a deleted row's bytes and flags its place; no index
    // holds it.
    StoreRow("", jet4::kRowDeleted | jet4::kRowMoved);
    // Deleted rows advance the numbering like others. The separate count lets the definition leave
    // them out of its row total.
    ++row_count_;
    ++deleted_count_;
    return;
  }
  const auto moved = moved_rows_.find(number);
  if (moved != moved_rows_.end()) {
    // The row's place keeps its own bytes under a pointer to where they went.
    std::string pointer = row;
    // A very short row would have no space for the pointer that PutPointer writes over its first
    // bytes.
    if (pointer.size() < jet4::kMovedRowPointerSize) pointer.resize(jet4::kMovedRowPointerSize);
    if (moved->second) {
      // The pointer, then the bytes, on the same page.
      if (pointer.size() + row.size() + 4 > jet4::kPageSize - jet4::kDataRowOffsetsStart) {
        throw std::runtime_error(where + ": the row is too long to move within its page");
      }
      // Room for both rows is claimed in one call so that they cannot end up on different pages.
      // The extra 2 bytes are the second row's offset entry. The call must also precede the use of
      // data_page_number_, which it may change.
      RowPage& page = DataPageWithRoom(pointer.size() + row.size() + 2, 2);
      // The target is the row number the second Add below will receive. On a page with 3 rows the
      // pointer becomes row 3 and the bytes row 4, so nothing may be added between the two.
      PutPointer(pointer, {data_page_number_, static_cast<uint8_t>(page.row_count() + 1)});
      place = {data_page_number_, static_cast<uint8_t>(page.Add(pointer, jet4::kRowMoved))};
      page.Add(row, jet4::kRowDeleted);
    } else {
      // The bytes are stored first, since the pointer needs their place. The pointer then goes on
      // an ordinary data page.
      PutPointer(pointer, StoreOnOverflowPage(row));
      place = StoreRow(pointer, jet4::kRowMoved);
    }
  } else {
    place = StoreRow(row, 0);
  }
  // For a moved row the entry refers to the place that holds the pointer, not to where the bytes
  // went.
  for (IndexWriter& index : indexes_) {
    try {
      index.AddEntry(encoded, place.page, place.row);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(where + ", index '" + index.spec().name + "': " + e.what());
    }
  }
  ++row_count_;
}

// A row is the column count, the fixed area, the variable data, the variable offset table and the
// null mask, in that order. The size is settled completely before any byte is placed, because the
// table and the mask are positioned from the end. Long values may be written to their own pages
// along the way.
std::string TableWriter::EncodeRow(std::span<const nlohmann::json> values, int64_t number,
                                   const std::string& where, std::vector<EncodedValue>* out) {
  if (values.size() != columns_.size()) {
    throw std::runtime_error(where + ": " + std::to_string(values.size()) + " values for " +
                             std::to_string(columns_.size()) + " columns");
  }
  // The row holds the columns that existed when it was written: the first
  // `held` in the order of their numbers.
  size_t held = columns_.size();
  while (held > 0 && columns_[by_number_[held - 1]].added_after_row >= number) --held;
  std::vector<EncodedValue> encoded(columns_.size());
  for (size_t i = 0; i < columns_.size(); ++i) {
    const std::string column_where = where + ", column '" + columns_[i].name + "': ";
    // With a third column added after row 5, row 5 holds two columns and row 6 holds three.
    if (numbers_[i] >= held) {
      // False is let through as well as null. The value is not encoded, and the size loops below
      // rely on a default EncodedValue counting as null.
      if (!values[i].is_null() && values[i] != false) {
        throw std::runtime_error(
            column_where + "the row was written before the column was added (after row " +
            std::to_string(columns_[i].added_after_row) + "), so its value can only be null");
      }
      continue;
    }
    try {
      encoded[i] = EncodeValue(columns_[i], values[i]);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(column_where + e.what());
    }
  }

  const size_t fixed_area = fixed_area_of_first_[held];
  const size_t var_count = var_count_of_first_[held];
  // One bit for each held column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2.
  const size_t null_mask = (held + 7) / 8;
  // A row of a table with variable columns keeps the count (then 0) even
  // when it holds none of them: readers look for it before the null mask.
  const bool count_alone = var_count == 0 && (var_count_ > 0 || shape_.trailing_variable_count);
  // One 2-byte offset for each variable column, one for the end of the data, and 2 bytes for the
  // count: three variable columns take 2 * 4 + 2 = 10 bytes.
  const size_t var_table = var_count > 0 ? 2 * (var_count + 1) + 2 : count_alone ? 2 : 0;
  size_t size = 2 + fixed_area + var_table + null_mask;
  // Counts each long value as its header alone, the least it can take, so the next loop knows what
  // is left for inline payloads.
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (layouts_[i].fixed || encoded[i].is_null) continue;
    size += layouts_[i].long_value ? jet4::kLongValueHeaderSize : encoded[i].bytes.size();
  }
  // Space is granted in declaration order. If 500 bytes are left and two payloads of 300 are both
  // short enough to be inline, the first stays in the row and the second, with 200 left, goes to a
  // long-value page.
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (!layouts_[i].long_value || encoded[i].is_null) continue;
    // The sizes are unsigned, so subtracting from a row already over the limit would wrap round to
    // a huge amount of room.
    const size_t room = size < jet4::kMaxRowSize ? jet4::kMaxRowSize - size : 0;
    try {
      encoded[i].bytes = LongValueField(encoded[i].bytes, room);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(where + ", column '" + columns_[i].name + "': " + e.what());
    }
    // The header was counted above, so only an inline payload makes the row grow here.
    size += encoded[i].bytes.size() - jet4::kLongValueHeaderSize;
  }
  if (size > jet4::kMaxRowSize) {
    throw std::runtime_error(where + ": the row needs " + std::to_string(size) +
                             " bytes, more than the " + std::to_string(jet4::kMaxRowSize) +
                             " a data page holds");
  }

  // The zero fill matters: null fixed columns keep zero bytes, absent columns keep a clear mask
  // bit, and a variable count that stands alone is never written explicitly.
  std::string row(size, '\0');
  Put16(At(row, 0), static_cast<uint32_t>(held));
  std::vector<uint16_t> var_offsets;
  size_t cursor = 2 + fixed_area;
  uint8_t* mask = At(row, size - null_mask);
  for (size_t n = 0; n < held; ++n) {
    const size_t i = by_number_[n];
    const EncodedValue& value = encoded[i];
    // A boolean keeps its value in the mask bit itself, so for it a clear bit means false.
    const bool present = columns_[i].kind == ColumnKind::kBoolean ? value.boolean : !value.is_null;
    // Bits are indexed by column number, not declaration order: number 10 is bit 2 of byte 1.
    if (present) mask[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
    if (layouts_[i].fixed) {
      if (!value.bytes.empty()) {
        std::memcpy(At(row, 2 + fixed_offsets_[i]), value.bytes.data(), value.bytes.size());
      }
    } else {
      // A null column records an offset too, equal to where the next one starts. Without it the
      // later offsets would no longer match their variable indexes.
      var_offsets.push_back(static_cast<uint16_t>(cursor));
      if (!value.is_null && !value.bytes.empty()) {
        std::memcpy(At(row, cursor), value.bytes.data(), value.bytes.size());
        cursor += value.bytes.size();
      }
    }
  }
  if (var_count > 0) {
    // From the null mask backwards: the variable column count, the offset of
    // each variable column in order, then the end of the variable data.
    size_t at = size - null_mask - 2;
    // Take a 4-byte fixed column and a variable one holding 4 bytes: the row has 2 + 4 + 4 + 6 + 1
    // = 17 bytes. The mask is at 16, the count (1) at 14, the column's offset (6) at 12 and the
    // end of the data (10) at 10.
    Put16(At(row, at), static_cast<uint32_t>(var_count));
    for (uint16_t offset : var_offsets) {
      at -= 2;
      Put16(At(row, at), offset);
    }
    at -= 2;
    Put16(At(row, at), static_cast<uint32_t>(cursor));
  }

  *out = std::move(encoded);
  return row;
}

// Returns what the row itself stores: a header followed by the payload when it is short enough and
// the row has room, otherwise a header pointing to a long-value page or, for payloads over
// kMaxRowSize, to a chain of them. The storage kind is combined with the length in the first four
// bytes, and a chain adds no flag.
std::string TableWriter::LongValueField(const std::string& payload, size_t room_in_row) {
  std::string field(jet4::kLongValueHeaderSize, '\0');
  const auto length = static_cast<uint32_t>(payload.size());
  if (payload.size() <= jet4::kMaxInlineLongValue && payload.size() <= room_in_row) {
    Put32(At(field, 0), length | jet4::kLongValueInline);
    field += payload;
  } else if (payload.size() <= jet4::kMaxRowSize) {
    Put32(At(field, 0), length | jet4::kLongValueSinglePage);
    Put32(At(field, 4), StoreInLongValuePage(payload));
  } else {
    Put32(At(field, 0), length);
    Put32(At(field, 4), StoreInChain(payload));
  }
  return field;
}

// One page is shared by successive payloads from whichever columns and rows produce them. It is
// written out when the next payload does not fit and is not returned to; Finish writes the last
// one.
uint32_t TableWriter::StoreInLongValuePage(const std::string& payload) {
  if (!lval_page_ || !lval_page_->Fits(payload.size())) {
    if (lval_page_) file_.Write(lval_page_number_, lval_page_->page());
    lval_page_number_ = file_.Allocate();
    lval_page_ = RowPage::LongValuePage();
  }
  const int row = lval_page_->Add(payload);
  // The row number takes the low byte and the page the bits above it: row 2 on page 300 gives 300
  // * 256 + 2 = 76802.
  return lval_page_number_ << 8 | static_cast<uint32_t>(row);
}

// Each chunk is the single row of its own page and starts with a 4-byte pointer to the next chunk.
// Two and a half chunks of payload take 3 pages.
uint32_t TableWriter::StoreInChain(const std::string& payload) {
  const size_t chunk = jet4::kLongValueChunkSize;
  const auto pages = static_cast<uint32_t>((payload.size() + chunk - 1) / chunk);
  // The pages are reserved as one run, which is why the next pointer can be computed before that
  // page exists.
  const uint32_t first = file_.Allocate(pages);
  for (uint32_t i = 0; i < pages; ++i) {
    std::string row(4, '\0');
    // The next chunk is row 0 of its page, so the shifted page number is the whole pointer. The
    // last chunk keeps zero, which ends the chain.
    if (i + 1 < pages) Put32(At(row, 0), (first + i + 1) << 8);
    row.append(payload, i * chunk, chunk);
    RowPage page = RowPage::LongValuePage();
    page.Add(row);
    file_.Write(first + i, page.page());
  }
  return first << 8;
}

// The returned page is valid until the next call, which may replace it, and data_page_number_
// belongs to it only after this call. Row numbers are kept in a single byte by RowPlace and
// PutPointer, so kMaxRowsPerPage must not allow one above 255.
RowPage& TableWriter::DataPageWithRoom(size_t bytes, int rows) {
  if (!data_page_ || !data_page_->Fits(bytes) ||
      data_page_->row_count() + rows > static_cast<int>(jet4::kMaxRowsPerPage)) {
    if (data_page_) {
      file_.Write(data_page_number_, data_page_->page());
      // A page being closed counts as having room if it could still take a little over half of the
      // request that ended it: after a request for 200 bytes, it is listed if 101 fit.
      if (data_page_->Fits(bytes / 2 + 1)) pages_with_room_.push_back(data_page_number_);
    }
    data_page_number_ = file_.Allocate();
    data_page_.emplace(definition_page_);
    data_pages_.push_back(data_page_number_);
  }
  return *data_page_;
}

TableWriter::RowPlace TableWriter::StoreRow(const std::string& row, uint16_t offset_flags) {
  // Kept as a separate statement because finding room may start a new page, and the page number
  // must be read after that.
  const int at = DataPageWithRoom(row.size(), 1).Add(row, offset_flags);
  return {data_page_number_, static_cast<uint8_t>(at)};
}

// The row number comes first, then the page number in three bytes, low byte first: row 2 on page
// 300 is 02 2C 01 00. The place must already be at least four bytes long.
void TableWriter::PutPointer(std::string& place, RowPlace to) {
  place[0] = static_cast<char>(to.row);
  place[1] = static_cast<char>(to.page & 0xff);
  place[2] = static_cast<char>(to.page >> 8 & 0xff);
  place[3] = static_cast<char>(to.page >> 16 & 0xff);
}

// Overflow pages are filled independently of the current data page. They join data_pages_, so the
// table's usage map covers them, but they are not listed among the pages with room.
TableWriter::RowPlace TableWriter::StoreOnOverflowPage(const std::string& row) {
  if (!overflow_page_ || !overflow_page_->Fits(row.size())) {
    if (overflow_page_) file_.Write(overflow_page_number_, overflow_page_->page());
    overflow_page_number_ = file_.Allocate();
    overflow_page_.emplace(definition_page_);
    data_pages_.push_back(overflow_page_number_);
  }
  const int at = overflow_page_->Add(row, jet4::kRowDeleted);
  return {overflow_page_number_, static_cast<uint8_t>(at)};
}

// Meant to be called once, after the last AddRow. Steps that can still add rows or long values
// come before the pages they fill are written, and the definition comes after everything it refers
// to.
void TableWriter::Finish(UsageMapPages& maps) {
  if (data_page_) {
    file_.Write(data_page_number_, data_page_->page());
    // The last page is listed if it has any room at all, unlike pages closed earlier, which are
    // measured against the row that did not fit.
    if (data_page_->Fits(1)) pages_with_room_.push_back(data_page_number_);
    data_page_.reset();
  }
  // No pointer leads to these rows, so the returned place is ignored, and they are neither counted
  // nor indexed. They are encoded as if they were the next row, which decides the columns they
  // hold. This must precede the two writes below, since it can fill both overflow and long-value
  // pages.
  for (size_t i = 0; i < shape_.orphaned_moved_rows.size(); ++i) {
    const std::string where = "table '" + name_ + "', orphaned moved row " + std::to_string(i + 1);
    std::vector<EncodedValue> encoded;
    StoreOnOverflowPage(EncodeRow(shape_.orphaned_moved_rows[i], row_count_ + 1, where, &encoded));
  }
  if (overflow_page_) {
    file_.Write(overflow_page_number_, overflow_page_->page());
    overflow_page_.reset();
  }
  if (lval_page_) {
    file_.Write(lval_page_number_, lval_page_->page());
    lval_page_.reset();
  }
  // AddRow only looks up the numbers it reaches, so a shape naming row 11 of a 10-row table would
  // otherwise go unnoticed.
  for (const auto& [rows, what] :
       {std::pair{&shape_.moved_rows, "moved"}, std::pair{&shape_.moved_within_page_rows, "moved"},
        std::pair{&shape_.deleted_rows, "deleted"}}) {
    for (int64_t row : *rows) {
      if (row > row_count_) {
        throw std::runtime_error("table '" + name_ + "': " + what + " row " + std::to_string(row) +
                                 " is beyond its " + std::to_string(row_count_) + " rows");
      }
    }
  }
  std::vector<IndexWriter::Written> written;
  uint32_t usage_map = 0;
  uint32_t free_map = 0;
  try {
    // Results are collected in the order of indexes_, because DefinitionBytes matches them by
    // position.
    for (IndexWriter& index : indexes_) {
      try {
        written.push_back(index.Finish(file_, maps, definition_page_));
      } catch (const std::runtime_error& e) {
        throw std::runtime_error("index '" + index.spec().name + "': " + e.what());
      }
    }
    // Two maps are built: the pages the table owns, overflow pages included, and the subset that
    // still has room for rows.
    std::vector<uint32_t> owned = data_pages_;
    std::sort(owned.begin(), owned.end());
    std::sort(pages_with_room_.begin(), pages_with_room_.end());
    usage_map = maps.Add(BuildUsageMap(owned, file_));
    free_map = maps.Add(BuildUsageMap(pages_with_room_, file_));
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("table '" + name_ + "': " + e.what());
  }

  const std::string definition = DefinitionBytes(usage_map, free_map, written);
  const size_t continuation = jet4::kPageSize - jet4::kTdefContinuationHeader;
  size_t done = 0;
  for (uint32_t i = 0; i < definition_page_count_; ++i) {
    Page page{};
    // The definition's own first bytes serve as the header of the first page. Later pages need a
    // separate one in front of their share.
    const size_t header = i == 0 ? 0 : jet4::kTdefContinuationHeader;
    const size_t take = std::min(definition.size() - done, i == 0 ? jet4::kPageSize : continuation);
    std::memcpy(page.data() + header, definition.data() + done, take);
    done += take;
    page[0] = jet4::kPageTableDefinition;
    page[1] = 0x01;
    // The first page adds a header's length as well, so equal amounts of definition give the same
    // free count on either kind of page. A full first page then exceeds the page size, hence the
    // clamp to 0.
    const size_t used = header + take + (i == 0 ? jet4::kTdefContinuationHeader : 0);
    Put16(&page[2], static_cast<uint32_t>(used < jet4::kPageSize ? jet4::kPageSize - used : 0));
    Put32(&page[jet4::kTdefNextPageOffset],
          i + 1 < definition_page_count_ ? definition_page_ + i + 1 : 0);
    file_.Write(definition_page_ + i, page);
  }
}

// Builds the definition as one run of bytes, leaving the split into pages to Finish. Sections are
// appended in a fixed order: header with a record for each index, column entries, column names,
// physical indexes, logical indexes and index names. Names are matched to their entries by order
// alone, so both loops must skip the same columns.
std::string TableWriter::DefinitionBytes(uint32_t usage_map, uint32_t free_map,
                                         std::span<const IndexWriter::Written> indexes) const {
  const auto index_count = static_cast<uint32_t>(indexes_.size());
  // Falls back to empty results for the constructor's measuring call, which passes no indexes.
  auto written = [&](size_t i) { return i < indexes.size() ? indexes[i] : IndexWriter::Written{}; };
  std::string out(jet4::kTdefColumnsStart + jet4::kTdefIndexCountRecordSize * index_count, '\0');
  out[0] = static_cast<char>(jet4::kPageTableDefinition);
  out[1] = 0x01;
  Put32(At(out, jet4::kTdefMagicOffset), jet4::kTdefMagic);
  // A recorded count from the shape replaces the real one. Otherwise 10 rows added with 2 deleted
  // are recorded as 8.
  Put32(At(out, jet4::kTdefRowCountOffset),
        static_cast<uint32_t>(shape_.recorded_rows.value_or(row_count_ - deleted_count_)));
  out[jet4::kTdefAutonumberFlagOffset] = 0x01;
  out[jet4::kTdefTableTypeOffset] =
      static_cast<char>(system_ ? jet4::kTableTypeSystem : jet4::kTableTypeUser);
  // Deleted columns still count among the columns a row may have and among
  // the variable columns, as Access leaves them.
  Put16(At(out, jet4::kTdefMaxColumnsOffset), static_cast<uint32_t>(columns_.size()));
  Put16(At(out, jet4::kTdefVarColumnsOffset), static_cast<uint32_t>(var_count_));
  Put16(At(out, jet4::kTdefColumnCountOffset), static_cast<uint32_t>(live_columns_));
  Put32(At(out, jet4::kTdefIndexCountOffset), index_count);
  Put32(At(out, jet4::kTdefRealIndexCountOffset), index_count);
  Put32(At(out, jet4::kTdefUsageMapOffset), usage_map);
  Put32(At(out, jet4::kTdefFreeMapOffset), free_map);
  for (uint32_t i = 0; i < index_count; ++i) {
    Put32(At(out, jet4::kTdefColumnsStart + jet4::kTdefIndexCountRecordSize * i +
                      jet4::kTdefIndexEntryCountOffset),
          written(i).entries);
  }
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].deleted) continue;
    const size_t at = out.size();
    out.resize(at + jet4::kTdefColumnEntrySize);
    uint8_t* col = At(out, at);
    const ColumnLayout& layout = layouts_[i];
    col[jet4::kColType] = layout.type_code;
    Put32(col + jet4::kColMagic, jet4::kTdefMagic);
    // Numbers are not closed up after skipping a deleted column, because the null masks of stored
    // rows are indexed by them.
    Put16(col + jet4::kColNumber, numbers_[i]);
    Put16(col + jet4::kColVarIndex, var_indexes_[i]);
    Put16(col + jet4::kColRowNumber, static_cast<uint32_t>(i));
    // Decimal columns use the two sort order bytes for precision and scale.
    if (columns_[i].kind == ColumnKind::kDecimal) {
      col[jet4::kColSortOrder] = static_cast<uint8_t>(columns_[i].precision);
      col[jet4::kColSortOrder + 1] = static_cast<uint8_t>(columns_[i].scale);
    } else {
      // Zero means the column has no sort order of its own and takes the table's.
      const uint32_t own = columns_[i].sort_order_lcid;
      Put16(col + jet4::kColSortOrder, own != 0 ? own : lcid_);
    }
    col[jet4::kColFlags] =
        layout.fixed ? jet4::kColFlagFixed | jet4::kColFlagNullable : jet4::kColFlagNullable;
    const bool text =
        columns_[i].kind == ColumnKind::kText || columns_[i].kind == ColumnKind::kMemo;
    if (text && columns_[i].compressed_unicode) {
      col[jet4::kColExtFlags] = jet4::kColExtCompressedUnicode;
    }
    // Combined with OR after the assignment above, so a compressed text column that is also
    // calculated keeps both flags.
    if (columns_[i].calculated) col[jet4::kColExtFlags] |= jet4::kColExtCalculated;
    Put16(col + jet4::kColFixedOffset, fixed_offsets_[i]);
    Put16(col + jet4::kColLength, layout.declared_length);
  }
  for (const ColumnSpec& column : columns_) {
    if (!column.deleted) PutName(out, Utf8ToUtf16(column.name));
  }
  // One physical index per logical index, each over its own pages.
  for (uint32_t i = 0; i < index_count; ++i) {
    const IndexWriter& index = indexes_[i];
    const size_t at = out.size();
    out.resize(at + jet4::kRealIndexSize);
    uint8_t* real = At(out, at);
    Put32(real, jet4::kRealIndexMagic);
    // The number of slots is fixed, each 3 bytes: a column number and a direction. Unused slots
    // are marked explicitly, because zero is a valid column number.
    for (size_t k = 0; k < jet4::kRealIndexMaxColumns; ++k) {
      uint8_t* slot = real + jet4::kRealIndexColumnsOffset + 3 * k;
      if (k < index.key().size()) {
        Put16(slot, index.key()[k].column_number);
        slot[2] = jet4::kRealIndexAscending;
      } else {
        Put16(slot, jet4::kRealIndexNoColumn);
      }
    }
    Put32(real + jet4::kRealIndexUsageMapOffset, written(i).usage_map);
    Put32(real + jet4::kRealIndexRootOffset, written(i).root_page);
    uint8_t flags = jet4::kIndexFlagAccess2000;
    // A primary key is recorded as unique and required even if the declaration does not ask for
    // uniqueness.
    if (index.spec().unique || index.spec().primary) flags |= jet4::kIndexFlagUnique;
    if (index.spec().primary) flags |= jet4::kIndexFlagRequired;
    real[jet4::kRealIndexFlagsOffset] = flags;
  }
  for (uint32_t i = 0; i < index_count; ++i) {
    const size_t at = out.size();
    out.resize(at + jet4::kLogicalIndexSize);
    uint8_t* logical = At(out, at);
    Put32(logical, jet4::kTdefMagic);
    // Logical index i refers to physical index i, so both loops must follow the order of indexes_.
    Put32(logical + jet4::kLogicalIndexNumberOffset, i);
    Put32(logical + jet4::kLogicalIndexRealOffset, i);
    Put32(logical + jet4::kLogicalIndexRelatedIndexOffset, 0xffffffff);
    logical[jet4::kLogicalIndexCascadeOffset] = jet4::kLogicalIndexNoCascade;
    logical[jet4::kLogicalIndexCascadeOffset + 1] = jet4::kLogicalIndexNoCascade;
    logical[jet4::kLogicalIndexTypeOffset] =
        indexes_[i].spec().primary ? jet4::kIndexTypePrimary : jet4::kIndexTypeNormal;
  }
  for (const IndexWriter& index : indexes_) PutName(out, Utf8ToUtf16(index.spec().name));
  out.push_back('\xff');  // no long-value column usage maps follow
  out.push_back('\xff');
  // Filled in last, as the length covers every section appended above.
  Put32(At(out, jet4::kTdefLengthOffset), static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace mdbgen
