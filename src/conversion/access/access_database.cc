/*
 * Reads Access databases with two readers on the same file: PageFile, through which structures are
 * checked first, and libmdb, which then walks them. Opening a database checks its header,
 * catalogue and user table definitions before any table is handed out. A table's ReadRow lets
 * libmdb locate the next row, then decodes the wanted columns itself from libmdb's page buffer.
 * All tables of a database share one DatabaseState and that single buffer, so a table must not
 * outlive its database, and it reloads its page after another table has been read.
 */
#include "conversion/access/access_database.h"

#include <mdbtools.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "conversion/access/file_header.h"
#include "conversion/access/file_identity.h"
#include "conversion/access/glib_memory.h"
#include "conversion/access/libmdb_messages.h"
#include "conversion/access/long_value_reader.h"
#include "conversion/access/page_file.h"
#include "conversion/access/page_stream.h"
#include "conversion/access/property_block_check.h"
#include "conversion/access/table_definition_check.h"
#include "conversion/access/table_scan_check.h"
#include "conversion/access/text_decoder.h"
#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

// The page on which the definition of MSysObjects starts. It is fixed, so the catalogue can be
// checked before libmdb has read anything.
constexpr uint32_t kCatalogPage = 2;
// Large Number (Access 2016 and later), which libmdb 1.0.0 does not name.
constexpr int kJetBigInt = 0x13;
// Date/Time Extended (Access 2019 and later), which libmdb 1.0.0 does not read.
constexpr int kJetDateTimeExtended = 0x14;

struct HandleCloser {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableDefFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using HandlePtr = std::unique_ptr<MdbHandle, HandleCloser>;
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefFreer>;

// An unlisted code becomes kUnsupported instead of an error, so a table with such a column can
// still be opened and its other columns read. ColumnInfo keeps the original code for the message.
ColumnType ColumnTypeFromJet(int jet_type) {
  switch (jet_type) {
    case MDB_BOOL:
      return ColumnType::kBoolean;
    case MDB_BYTE:
      return ColumnType::kByte;
    case MDB_INT:
      return ColumnType::kInteger;
    case MDB_LONGINT:
      return ColumnType::kLongInteger;
    case MDB_MONEY:
      return ColumnType::kCurrency;
    case MDB_FLOAT:
      return ColumnType::kSingle;
    case MDB_DOUBLE:
      return ColumnType::kDouble;
    case MDB_DATETIME:
      return ColumnType::kDateTime;
    case MDB_BINARY:
      return ColumnType::kBinary;
    case MDB_TEXT:
      return ColumnType::kText;
    case MDB_OLE:
      return ColumnType::kOle;
    case MDB_MEMO:
      return ColumnType::kMemo;
    case MDB_REPID:
      return ColumnType::kGuid;
    case MDB_NUMERIC:
      return ColumnType::kNumeric;
    case kJetBigInt:
      return ColumnType::kBigInt;
    case MDB_COMPLEX:
      return ColumnType::kComplex;
    default:
      return ColumnType::kUnsupported;
  }
}

// Why values of the column cannot be read ("" when they can). These columns
// are refused rather than read as something they are not: libmdb does not
// decode them, and their stored bytes are not the values Access shows.
std::string UnreadableReason(const ColumnInfo& column) {
  if (column.calculated) {
    return "it is a calculated field (Access 2010 and later), whose stored results cannot be "
           "read; select the other columns only";
  }
  switch (column.type) {
    case ColumnType::kComplex:
      return "it is an attachment or multi-value field (Access 2007 and later), whose values "
             "Access keeps in hidden tables that cannot be read; select the other columns only";
    case ColumnType::kUnsupported: {
      // Eight bytes suffice: the mask leaves two hex digits, so the text is four characters and a
      // terminator. Code 0x14 gives "its type (code 0x14, Date/Time Extended) cannot be read".
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(column.jet_type) & 0xFF);
      return std::string("its type (code ") + code +
             (column.jet_type == kJetDateTimeExtended ? ", Date/Time Extended" : "") +
             ") cannot be read; select the other columns only";
    }
    default:
      return "";
  }
}

// What the tables of one database share.
struct DatabaseState {
  std::string path;
  FileHeader header;
  std::optional<PageFile> file;
  FileIdentity opened;  // the file when it was opened
  HandlePtr mdb;
  // The entries belong to libmdb's catalogue and are valid only while `mdb` is open.
  std::vector<MdbCatalogEntry*> user_tables;
  std::optional<CodePageDecoder> code_page_decoder;  // Jet 3 only.
  // The table whose page libmdb's buffer holds, so that interleaved reads of
  // several tables can restore their page.
  const void* page_owner = nullptr;
};

// Whether a scan of the table must read as many rows as its definition
// records. Access keeps that count exact for user tables only: in real files
// MSysACEs and MSysQueries hold a few rows more than their definitions say.
enum class RowCount { kChecked, kNotKept };

// A forward-only reader of one table. It pairs libmdb's column list with the facts from the
// definition check by position, and keeps its per-column vectors in that same order, so one index
// serves them all.
class LibmdbTable final : public AccessTable {
 public:
  LibmdbTable(DatabaseState* db, MdbCatalogEntry* entry, RowCount row_count)
      : db_(db), long_values_(*db->file, db->header) {
    // Runs before mdb_read_table, so that libmdb parses only a definition that has passed the
    // check. A failed check throws before libmdb allocates anything for the table.
    const std::vector<ColumnFacts> facts =
        CheckTableDefinition(*db->file, db->header, static_cast<uint32_t>(entry->table_pg),
                             entry->object_name, db->path);
    name_ = entry->object_name;
    LibmdbMessages messages;
    table_.reset(mdb_read_table(entry));
    if (!table_) Fail(WithLibmdbText("libmdb cannot read its definition", messages.Take()));
    if (table_->columns == nullptr) mdb_read_columns(table_.get());
    if (table_->columns == nullptr) {
      Fail(WithLibmdbText("libmdb cannot read its columns", messages.Take()));
    }
    // What libmdb printed while succeeding is dropped here; its text is reported only with a
    // failure.
    messages.Take();
    mdb_rewind_table(table_.get());
    // The loop below reads facts[i] beside libmdb's column i, so the counts must agree first. Each
    // pair's column numbers are then compared to make sure that both lists have the same order.
    if (facts.size() != table_->num_cols) Fail("libmdb reads a different number of columns");
    row_layout_.jet3 = db->header.format == AccessFormat::kJet3;
    row_layout_.has_variable_columns = table_->num_var_cols > 0;
    for (unsigned i = 0; i < table_->num_cols; ++i) {
      auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, i));
      ColumnInfo info;
      info.name = column->name;
      info.type = ColumnTypeFromJet(column->col_type);
      info.size = column->col_size;
      info.jet_type = column->col_type;
      info.calculated = facts[i].calculated;
      // libmdb 1.0.0 swaps precision and scale, so they come from the definition itself.
      if ((facts[i].number & 0xff) != column->col_num) Fail("libmdb reads other column numbers");
      if (info.type == ColumnType::kNumeric) {
        info.precision = facts[i].precision;
        info.scale = facts[i].scale;
      }
      // Offset, size and number of each fixed-length column tell the scan check where a row's
      // fixed part must lie.
      if (column->is_fixed) {
        row_layout_.fixed_columns.push_back({static_cast<uint32_t>(column->fixed_offset),
                                             static_cast<uint32_t>(column->col_size),
                                             static_cast<uint32_t>(column->col_num)});
      }
      // The full column number is kept here, though only its low byte was compared above: number
      // 258 matches libmdb's 2, but its null bit is bit 258.
      null_bits_.push_back(facts[i].number);
      // Must come before `info` is moved from. The reason is only stored; Decode throws it when a
      // row's value is asked for, so an unreadable column does not block the others.
      unreadable_.push_back(UnreadableReason(info));
      columns_.push_back(std::move(info));
      mdb_columns_.push_back(column);
    }
    // Created last, because it takes the finished row layout. A count of -1 stands for a table
    // whose recorded row count is not to be compared.
    scan_check_.emplace(*db->file, db->header, static_cast<uint32_t>(entry->table_pg),
                        row_count == RowCount::kChecked ? int64_t{table_->num_rows} : -1,
                        ErrorPrefix(), row_layout_);
  }

  // The stored bytes of column `index` in the row just read (a view into
  // libmdb's page buffer, valid until the next read).
  std::span<const uint8_t> RawField(int index) const {
    const MdbColumn* column = mdb_columns_[index];
    const int start = column->cur_value_start;
    const int length = column->cur_value_len;
    // A position outside the page gives an empty span instead of an error; Decode makes the same
    // test and throws. The sum is done in size_t, so two large ints cannot overflow it.
    if (start < 0 || length < 0 ||
        static_cast<size_t>(start) + static_cast<size_t>(length) > db_->header.page_size) {
      return {};
    }
    return std::span<const uint8_t>(db_->mdb->pg_buf + start, static_cast<size_t>(length));
  }

  LongValueReader& long_values() { return long_values_; }

  const std::string& name() const override { return name_; }
  const std::vector<ColumnInfo>& columns() const override { return columns_; }
  int64_t row_count() const override { return table_->num_rows; }

  bool ReadRow(std::span<const int> wanted, std::vector<Value>* values) override {
    if (at_end_) return false;  // libmdb would start over.
    MdbHandle* mdb = db_->mdb.get();
    // Example: this table stopped on page 40, then another read page 52 into the shared buffer.
    // The owner differs and 52 is not 40, so page 40 is loaded again before libmdb takes the next
    // row from it. A table that has read no page yet (cur_pg_num 0) has nothing to restore.
    if (db_->page_owner != this && table_->cur_pg_num != 0 && mdb->cur_pg != table_->cur_phys_pg) {
      mdb_read_pg(mdb, table_->cur_phys_pg);
    }
    db_->page_owner = this;
    CheckMemoryHeadroom();  // before libmdb allocates for the row
    // The end of the rows is remembered before the closing check runs, so even if that check
    // throws, a later call returns false and does not restart the scan. The listed pages are
    // passed as a function, which leaves it to the check whether the usage map is walked.
    if (!mdb_fetch_row(table_.get())) {
      at_end_ = true;
      scan_check_->ScanEnded([this] { return ListedPages(); });
      return false;
    }
    ++row_number_;
    // Checks, on entering a page, the shape of each of its live rows too.
    scan_check_->RowRead(table_->cur_phys_pg, table_->cur_row - 1,
                         std::span<const uint8_t>(mdb->pg_buf, db_->header.page_size));
    // Must precede Decode, which asks the mask for nulls and Yes/No values. The mask is a pointer
    // into the page buffer and has to be found anew for each row.
    LocateNullMask();
    values->resize(wanted.size());
    // Grown before the first Decode, because each value views its buffer: growing the vector
    // midway would move the strings and leave earlier views dangling. The buffers are reused, so a
    // row's bytes last only until the next ReadRow.
    if (buffers_.size() < wanted.size()) buffers_.resize(wanted.size());
    for (size_t k = 0; k < wanted.size(); ++k) {
      const int index = wanted[k];
      if (index < 0 || static_cast<size_t>(index) >= columns_.size()) {
        throw ConversionError("cannot read table \"" + name_ + "\" of the Access database \"" +
                              db_->path + "\": there is no column " + std::to_string(index));
      }
      Decode(index, &buffers_[k], &(*values)[k]);
    }
    return true;
  }

 private:
  std::string ErrorPrefix() const {
    return "cannot read table \"" + name_ + "\" of the Access database \"" + db_->path + "\": ";
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw ConversionError(ErrorPrefix() + why, ErrorKind::kSourceDamaged);
  }

  // The pages that the table's usage map lists, as libmdb walks them.
  std::vector<uint32_t> ListedPages() const {
    std::vector<uint32_t> pages;
    MdbHandle* mdb = db_->mdb.get();
    for (gint32 page = 0;;) {
      page = mdb_map_find_next(mdb, table_->usage_map, static_cast<unsigned>(table_->map_sz),
                               static_cast<guint32>(page));
      // Zero or a negative result ends the walk. The limit of page_count entries stops it on a
      // damaged map that would keep yielding pages.
      if (page <= 0 || pages.size() >= db_->header.page_count) break;
      pages.push_back(static_cast<uint32_t>(page));
    }
    return pages;
  }
  [[noreturn]] void FailAt(int index, const std::string& why,
                           ErrorKind kind = ErrorKind::kSourceDamaged) const {
    throw ConversionError("cannot read table \"" + name_ + "\" of the Access database \"" +
                              db_->path + "\", row " + std::to_string(row_number_) +
                              " in storage order, column \"" + columns_[index].name + "\": " + why,
                          kind);
  }

  // Finds the null mask of the row that libmdb has just fetched: the last
  // bytes of the row, one bit per column in the row's column count.
  void LocateNullMask() {
    const MdbHandle* mdb = db_->mdb.get();
    const uint8_t* page = mdb->pg_buf;
    const size_t page_size = db_->header.page_size;
    const bool jet3 = db_->header.format == AccessFormat::kJet3;
    // Offset of the page's row count; the two-byte row offsets follow it. Rows are stacked from
    // the end of the page downwards, so a row ends where the one before it starts. In Jet 4, row 1
    // has its start stored at byte 16 and its end at byte 14, while row 0 ends at the page size.
    const size_t rco = jet3 ? 8 : 12;
    // libmdb has already moved cur_row past the row it fetched.
    const unsigned row = table_->cur_row - 1;
    null_mask_ = nullptr;
    row_columns_ = 0;
    if (rco + 2 + 2 * (row + 1) > page_size) return;
    // The upper three bits of an offset are flags, and the mask removes them.
    const uint32_t start = Le16(page + rco + 2 + 2 * row) & 0x1fff;
    const uint32_t end = row == 0 ? page_size : Le16(page + rco + 2 * row) & 0x1fff;
    if (start >= end || end > page_size) return;
    // The count comes from the row itself, not from the table. With 10 columns the mask takes (10
    // + 7) / 8 = 2 bytes, the last two of the row.
    const uint32_t count = jet3 ? page[start] : Le16(page + start);
    const uint32_t mask_size = (count + 7) / 8;
    if (mask_size > end - start) return;
    null_mask_ = page + end - mask_size;
    row_columns_ = count;
  }

  // Whether the null-mask bit of the column is set (for Yes/No: the value).
  bool BitSet(int index) const {
    const uint32_t n = null_bits_[index];
    // A row stored before a column was added has no bit for it: with 5 columns in the row, column
    // number 7 reads as a clear bit, hence null, or No for Yes/No. Otherwise number 10 is bit 2 of
    // byte 1.
    if (null_mask_ == nullptr || n >= row_columns_) return false;
    return (null_mask_[n / 8] >> (n % 8)) & 1;
  }

  void Decode(int index, std::string* buffer, Value* value) {
    const MdbColumn* column = mdb_columns_[index];
    const ColumnInfo& info = columns_[index];
    if (!unreadable_[index].empty()) {
      FailAt(index, unreadable_[index], ErrorKind::kUnusableColumnType);
    }
    // Every field is reset because the caller's Value objects are reused; a null would otherwise
    // still carry the previous row's contents.
    value->type = info.type;
    value->integer = 0;
    value->real = 0;
    value->decimal = DecimalValue();
    value->bytes = {};
    // Yes/No has no stored bytes and cannot be null: its mask bit is the value, and -1 is Access's
    // True.
    if (info.type == ColumnType::kBoolean) {
      value->is_null = false;
      value->integer = BitSet(index) ? -1 : 0;
      return;
    }
    // A set bit means that a value is present.
    value->is_null = !BitSet(index);
    if (value->is_null) return;
    const size_t page_size = db_->header.page_size;
    const int start = column->cur_value_start;
    const int length = column->cur_value_len;
    if (start < 0 || length < 0 || static_cast<size_t>(start) + length > page_size) {
      FailAt(index, "the stored value lies outside its page (the file is damaged)");
    }
    const uint8_t* p = db_->mdb->pg_buf + start;
    // Sets a minimum only; bytes beyond the size of the type are ignored.
    auto need = [&](int size) {
      if (length < size) {
        FailAt(index, "the stored value is " + std::to_string(length) + " bytes, expected " +
                          std::to_string(size));
      }
    };
    switch (info.type) {
      case ColumnType::kByte:
        need(1);
        value->integer = p[0];
        break;
      case ColumnType::kInteger:
        need(2);
        // The cast restores the sign: stored bytes FF FF give -1, not 65535.
        value->integer = static_cast<int16_t>(Le16(p));
        break;
      case ColumnType::kLongInteger:
        need(4);
        value->integer = static_cast<int32_t>(Le32(p));
        break;
      case ColumnType::kCurrency:
      case ColumnType::kBigInt:
        need(8);
        // Both types are passed on as the stored 64-bit integer; Currency is not scaled here.
        value->integer = static_cast<int64_t>(Le64(p));
        break;
      case ColumnType::kSingle:
        need(4);
        value->real = LeFloat(p);
        break;
      case ColumnType::kDouble:
      case ColumnType::kDateTime:
        need(8);
        value->real = LeDouble(p);
        break;
      case ColumnType::kNumeric: {
        // One sign byte, then four 32-bit words, the most significant first, each little-endian.
        // The loop joins the last three into 96 bits: words 0, 1 and 5 give 4294967301. The first
        // word is kept apart to test for overflow.
        need(17);
        DecimalValue& d = value->decimal;
        d.negative = (p[0] & 0x80) != 0;
        d.scale = static_cast<uint8_t>(info.scale);
        const uint32_t high = Le32(p + 1);
        unsigned __int128 mantissa = 0;
        for (int word = 1; word < 4; ++word) {
          mantissa = mantissa << 32 | Le32(p + 1 + 4 * word);
        }
        // A Decimal has a 96-bit mantissa and a scale of at most 28. The reset also clears the
        // sign and scale set above, so the result is a plain 0.
        if (high != 0 || info.scale > 28) {
          d = DecimalValue();  // Does not fit a Decimal: reads as 0.
        } else {
          d.mantissa = mantissa;
        }
        break;
      }
      case ColumnType::kGuid:
        need(16);
        // Copied, so that the view in value->bytes does not depend on which page libmdb's buffer
        // holds next.
        buffer->assign(reinterpret_cast<const char*>(p), 16);
        value->bytes = *buffer;
        break;
      case ColumnType::kBinary:
      case ColumnType::kComplex:
      case ColumnType::kUnsupported:
        buffer->assign(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
        value->bytes = *buffer;
        break;
      case ColumnType::kText:
        buffer->clear();
        AppendText(std::span<const uint8_t>(p, static_cast<size_t>(length)), buffer);
        value->bytes = *buffer;
        break;
      case ColumnType::kMemo:
      case ColumnType::kOle:
        // Memo and OLE fields hold a reference or inline data that LongValueReader resolves into
        // long_value_. Its errors know nothing of the table, so FailAt adds the row and column.
        try {
          long_values_.Read(std::span<const uint8_t>(p, static_cast<size_t>(length)), &long_value_);
        } catch (const ConversionError& e) {
          FailAt(index, e.what());
        }
        // OLE bytes are passed on unchanged, while a Memo is text and must be decoded like a Text
        // column.
        if (info.type == ColumnType::kOle) {
          buffer->assign(long_value_.begin(), long_value_.end());
        } else {
          buffer->clear();
          AppendText(long_value_, buffer);
        }
        value->bytes = *buffer;
        break;
      case ColumnType::kBoolean:
        break;
    }
  }

  void AppendText(std::span<const uint8_t> bytes, std::string* out) {
    // The decoder exists for Jet 3 only, whose text is in the database's code page; later formats
    // use the Jet 4 text encoding.
    if (db_->code_page_decoder) {
      db_->code_page_decoder->Append(bytes, out);
    } else {
      AppendJet4Text(bytes, out);
    }
  }

  DatabaseState* db_;
  TableDefPtr table_;
  std::string name_;
  std::vector<ColumnInfo> columns_;
  // These point into table_ and are valid as long as it is.
  std::vector<MdbColumn*> mdb_columns_;
  std::vector<uint32_t> null_bits_;      // Per column: its bit in the row's null mask.
  std::vector<std::string> unreadable_;  // Per column: why it cannot be read, or "".
  std::vector<std::string> buffers_;
  std::vector<uint8_t> long_value_;
  LongValueReader long_values_;
  std::optional<TableScanCheck> scan_check_;
  RowLayout row_layout_;
  const uint8_t* null_mask_ = nullptr;
  uint32_t row_columns_ = 0;
  // Counts the rows fetched, from 1, for error messages.
  int64_t row_number_ = 0;
  bool at_end_ = false;
};

// Reads MSysObjects as a table and checks every property block (LvProp) that
// libmdb will parse and every long-value chain it will follow when it reads
// the catalogue.
void CheckCatalogueProperties(DatabaseState* db) {
  // libmdb has not read its catalogue yet, so the entry for MSysObjects is made by hand, with the
  // fields not set here left zero. It is declared before `table`, which is therefore destroyed
  // first.
  MdbCatalogEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.mdb = db->mdb.get();
  entry.object_type = MDB_SYSTEM_TABLE;
  entry.table_pg = kCatalogPage;
  std::snprintf(entry.object_name, sizeof entry.object_name, "MSysObjects");
  LibmdbTable table(db, &entry, RowCount::kNotKept);
  int name = -1, properties = -1;
  for (size_t i = 0; i < table.columns().size(); ++i) {
    if (name < 0 && EqualsIgnoringAsciiCase(table.columns()[i].name, "Name")) name = i;
    if (properties < 0 && EqualsIgnoringAsciiCase(table.columns()[i].name, "LvProp")) {
      properties = i;
    }
  }
  // Without both columns there is nothing to check under a name, and the catalogue is left to
  // libmdb.
  if (properties < 0 || name < 0) return;
  const std::vector<int> wanted = {name, properties};
  std::vector<Value> values;
  while (table.ReadRow(wanted, &values)) {
    if (values[1].is_null) continue;
    const auto fail = [&](const std::string& why) {
      throw ConversionError(OpenErrorPrefix(db->path) + "the properties of catalogue entry \"" +
                                std::string(values[0].bytes) + "\" are damaged: " + why,
                            ErrorKind::kSourceDamaged);
    };
    try {
      // Needs the raw field, not the decoded value, because the chain starts from the reference
      // stored in the row. RawField is still valid here, as no further row has been read.
      table.long_values().CheckChainEnds(table.RawField(properties));
    } catch (const ConversionError& e) {
      fail(e.what());
    }
    const std::string problem = CheckPropertyBlock(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(values[1].bytes.data()), values[1].bytes.size()));
    if (!problem.empty()) fail(problem);
  }
}

}  // namespace

struct AccessDatabase::Impl : DatabaseState {};

// The order of the steps matters. The file's identity is taken first, so that later comparisons
// cover everything read after it. Header and catalogue definition are checked before mdb_open, and
// the properties before mdb_read_catalog parses them. An exception at any step releases what was
// opened, since impl_ already owns it.
AccessDatabase::AccessDatabase(const std::string& path) : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->file.emplace(path);
  const std::optional<FileIdentity> opened = impl_->file->Identity();
  if (!opened) throw ConversionError(OpenErrorPrefix(path) + "its size and dates cannot be read");
  impl_->opened = *opened;
  impl_->header = ReadFileHeader(*impl_->file, path);
  CheckTableDefinition(*impl_->file, impl_->header, kCatalogPage, "MSysObjects", path);
  if (impl_->header.format == AccessFormat::kJet3) {
    impl_->code_page_decoder.emplace(impl_->header.code_page);
  }
  CheckMemoryHeadroom();
  LibmdbMessages messages;
  impl_->mdb.reset(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!impl_->mdb) {
    throw ConversionError(
        WithLibmdbText(OpenErrorPrefix(path) + "libmdb cannot open it", messages.Take()),
        ErrorKind::kSourceDamaged);
  }
  // libmdb opens the path a second time: it must find the same file.
  const std::string change = DescribeChange(impl_->opened, IdentityOfStream(impl_->mdb->f->stream));
  if (!change.empty()) {
    throw ConversionError(
        OpenErrorPrefix(path) + "it changed while it was being opened (" + change + ")",
        ErrorKind::kSourceChanged);
  }
  // libmdb's own stream makes four system calls per page read; this one makes
  // at most one. Without it (it could not be made) reading is only slower.
  if (FILE* pages = OpenPageStream(impl_->mdb->f->stream, static_cast<uint64_t>(impl_->opened.size),
                                   impl_->header.page_size)) {
    impl_->mdb->f->stream = pages;
  }
  // Reads MSysObjects through libmdb's row reader alone, which works before the catalogue has been
  // loaded.
  CheckCatalogueProperties(impl_.get());
  GPtrArray* catalog = mdb_read_catalog(impl_->mdb.get(), MDB_TABLE);
  // Messages about the catalogue's properties (which this reader does not
  // use) are dropped when the catalogue itself reads.
  const std::string libmdb_text = messages.Take();
  if (catalog == nullptr) {
    throw ConversionError(
        WithLibmdbText(OpenErrorPrefix(path) + "libmdb cannot read its catalogue", libmdb_text),
        ErrorKind::kSourceDamaged);
  }
  for (unsigned i = 0; i < catalog->len; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
    if (!mdb_is_user_table(entry)) continue;
    // Called for its check alone: a damaged definition of any user table makes opening the
    // database fail. LibmdbTable calls it again because it needs the returned facts.
    CheckTableDefinition(*impl_->file, impl_->header, static_cast<uint32_t>(entry->table_pg),
                         entry->object_name, path);
    impl_->user_tables.push_back(entry);
  }
}

// Defined here, where Impl is complete, as unique_ptr needs to delete it.
AccessDatabase::~AccessDatabase() = default;

const std::string& AccessDatabase::path() const { return impl_->path; }
AccessFormat AccessDatabase::format() const { return impl_->header.format; }
uint32_t AccessDatabase::sort_order_lcid() const { return impl_->header.sort_order_lcid; }

uint8_t AccessDatabase::sort_order_version() const { return impl_->header.sort_order_version; }

std::string AccessDatabase::ChangeSinceOpened() const {
  // Looks the path up again instead of asking the open stream, so a file replaced under the same
  // name is compared too.
  return DescribeChange(impl_->opened, IdentityOfPath(impl_->path));
}

std::vector<std::string> AccessDatabase::TableNames() const {
  std::vector<std::string> names;
  for (const MdbCatalogEntry* entry : impl_->user_tables) names.emplace_back(entry->object_name);
  return names;
}

std::unique_ptr<AccessTable> AccessDatabase::OpenTable(std::string_view name) {
  for (MdbCatalogEntry* entry : impl_->user_tables) {
    // Case is ignored for ASCII letters only, and the first match in catalogue order is opened.
    // The table gets a plain pointer to impl_, and each call starts a separate scan from the first
    // row.
    if (EqualsIgnoringAsciiCase(entry->object_name, name)) {
      return std::make_unique<LibmdbTable>(impl_.get(), entry, RowCount::kChecked);
    }
  }
  throw ConversionError("the Access database \"" + impl_->path + "\" has no table named \"" +
                            std::string(name) + "\"",
                        ErrorKind::kMissingTableOrColumn);
}

}  // namespace ktvcat
