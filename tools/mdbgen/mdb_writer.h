// mdbgen: writes Microsoft Access 2000/2003 databases (Jet 4, 4 KiB pages)
// with exactly the tables, columns and rows that a test asks for.
//
// Tests link the `mdbgen_lib` target and call these functions to build
// fixtures; the `mdbgen` command is a thin front end over them.
// Relationships, queries and properties are not written: the files hold the
// catalogue (MSysObjects), one table definition per table, data pages,
// long-value pages, usage maps and the indexes a description asks for.
// Besides the files Compact and Repair leaves, mdbgen writes on request the
// shapes that files written through the database engine hold (TableShape,
// deleted, added and renumbered columns).

#ifndef KTVCAT_TOOLS_MDBGEN_MDB_WRITER_H_
#define KTVCAT_TOOLS_MDBGEN_MDB_WRITER_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace mdbgen {

enum class ColumnKind {
  kBoolean,      // Yes/No
  kByte,         // 0..255
  kInteger,      // 16-bit
  kLongInteger,  // 32-bit
  kSingle,       // 4-byte float
  kDouble,       // 8-byte float
  kCurrency,     // 64-bit, 4 decimal places
  kDecimal,      // Decimal(precision, scale)
  kDateTime,     // OLE Automation date
  kText,         // Text(1-255)
  kMemo,         // long text
  kOle,          // OLE Object (long binary)
  kGuid,         // Replication ID
  kBigInt,       // Large Number: 64-bit (Access 2016; type code 0x13)
  kComplex,      // attachment or multi-value field: the row holds a 32-bit key into
                 // hidden tables, which mdbgen does not write (type code 0x12)
};

inline constexpr int kNumberedByPosition = -1;

struct ColumnSpec {
  std::string name{};
  ColumnKind kind = ColumnKind::kText;
  int size = 50;                   // Text: maximum number of characters (1..255)
  int precision = 18;              // Decimal: 1..28
  int scale = 0;                   // Decimal: 0..precision
  bool compressed_unicode = true;  // Text and Memo: Jet 4 compressed Unicode where it is shorter
  // An Access 2010 calculated field (not Yes/No, Memo, OLE Object or complex):
  // flagged in the definition and stored as a variable-length column, each
  // value in a 23-byte wrapper (its length at byte 16, the value from byte 20).
  // mdbgen writes the values it is given; it does not evaluate expressions.
  bool calculated = false;
  // The sort order (LCID) the column's definition records; 0: the database's.
  uint32_t sort_order_lcid = 0;
  // A column deleted from the table after rows were written: it is left out
  // of the definition, but every row still holds its bytes (its fixed bytes,
  // its entry of the variable-column offsets, its null-mask bit), and the
  // columns after it keep their column numbers, fixed offsets and variable
  // indexes, as Access leaves them. Each row gives it a value like any column.
  bool deleted = false;
  // A column added to the table after its first `added_after_row` rows were
  // written: those rows know nothing of it (their column count, null mask,
  // fixed area and variable-column table stop before it), so readers take it
  // as NULL (Yes/No: false), and their values for it must be null (Yes/No:
  // null or false). A column added later may not have a lower number than
  // one added earlier or never.
  int64_t added_after_row = 0;
  // The column's number (0 to the number of columns - 1, deleted ones
  // included): rows hold the columns in the order of their numbers (the
  // null-mask bit, the order of the fixed area and of the variable columns),
  // while the definition lists them in description order, with their place
  // there as their display position. Access gives a column added or
  // recreated (a change of type) the next number, wherever it is shown.
  // kNumberedByPosition: the column's place in the description.
  int number = kNumberedByPosition;
};

// An index of a table, written as Access 2000 writes one: a physical and a
// logical index in the definition, and index pages (leaf pages of type 0x04
// under node pages of type 0x03 when one leaf does not hold them) with one
// entry per row of the table, in key order. Keys are Byte, Integer or Long
// Integer columns, ascending; a NULL key sorts first.
struct IndexSpec {
  std::string name{};
  std::vector<std::string> columns{};  // 1 to 10 column names
  bool primary = false;                // the primary key (also unique and required)
  bool unique = false;
};

// Shapes that valid files written through the database engine hold and that
// Compact and Repair would remove.
struct TableShape {
  // The row count written into the table definition instead of the number
  // of live rows the pages hold (Access keeps it as a statistic that goes
  // stale).
  std::optional<int64_t> recorded_rows{};
  // Rows of a table without variable-length columns end (before the null
  // mask) with a 2-byte variable-column count of 0, as some Jet 4 files hold.
  bool trailing_variable_count = false;
  // Rows (1-based) that Access moved to another page when an update made
  // them too long for their own: the row keeps its place on its page, with
  // the 0x4000 flag on its offset and, as its first 4 bytes, a pointer (row
  // number, then the 3-byte page number) to its bytes on an overflow page of
  // the table, where their offset carries the 0x8000 flag. The rest of the
  // place keeps the row's own bytes, as an update leaves the old row there.
  std::vector<int64_t> moved_rows{};
  // Rows moved the same way, but to a later place on their own page: the
  // pointer names the row right after the row's place.
  std::vector<int64_t> moved_within_page_rows{};
  // Rows (1-based) deleted after they were written: their place stays in the
  // page's offset table, flagged 0x8000 | 0x4000, with no bytes (the offset
  // of the row stored before it), as Access leaves a deleted row; no index
  // holds them, nor the definition's count. Their values are still given,
  // and checked, in the rows.
  std::vector<int64_t> deleted_rows{};
  // Rows left on an overflow page with the 0x8000 flag that no moved row's
  // pointer reaches (an older copy of a row that was moved again), values as
  // in the rows. Access, the definition's count and the indexes do not count
  // them; readers that take every 0x8000 entry for a row (libmdb 1.0.0,
  // mdb-reader) read them as rows.
  std::vector<std::vector<nlohmann::json>> orphaned_moved_rows{};
};

// Row values are JSON: null is NULL, "" is an empty text, numbers are JSON
// numbers (Currency and Decimal may also be decimal strings such as
// "12.3456"), Yes/No is true/false, dates are "YYYY-MM-DDThh:mm:ss" (or
// "YYYY-MM-DD"), OLE values are base64 text, GUIDs "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
struct TableSpec {
  std::string name{};
  std::vector<ColumnSpec> columns{};
  std::vector<std::vector<nlohmann::json>> rows{};
  std::vector<IndexSpec> indexes{};
  TableShape shape{};
};

struct DatabaseSpec {
  uint32_t sort_order_lcid = 1033;  // 1033 General, 2052 Chinese PRC, ...
  // The 32-bit version field of the header: 1 is Jet 4 (Access 2000/2003);
  // 2 to 6 mark the file as ACE 12, 14, 15, 16 or 17 (Access 2007 to 2019),
  // whose pages mdbgen writes in the same Jet 4 layout. The bytes above the
  // lowest may be set (Access 2010 writes 0x0103).
  uint32_t format_version = 1;
  // The sort order's version byte: 0 legacy General (Access 2000-2007), 1
  // Access 2010 General.
  uint8_t sort_order_version = 0;
  std::vector<TableSpec> tables{};
};

// Writes `database` as an Access database at `path`. The file is written under a
// temporary name beside `path` and renamed into place only when complete, so
// a failure leaves no output file behind. The same description always gives the same
// bytes. Throws std::runtime_error naming the table, row (1-based) and column
// of a value that does not fit, or the file operation that failed.
void WriteDatabase(const DatabaseSpec& database, const std::string& path);

// Reads the JSON description format of `mdbgen build`:
//   {"sort_order": 1033, "sort_order_version": 0, "format_version": 1,
//    "tables": [{"name": "T",
//                "columns": [{"name": "A", "type": "Text", "size": 50,
//                             "compressed": true},
//                            {"name": "D", "type": "Decimal", "precision": 18,
//                             "scale": 2}, ...],
//                "indexes": [{"name": "PrimaryKey", "columns": ["id"],
//                             "primary": true}, ...],
//                "rows": [[...], ...]}]}
// Type names: "Yes/No" (or "Boolean"), "Byte", "Integer", "Long Integer",
// "Single", "Double", "Currency", "Decimal", "Date/Time", "Text", "Memo",
// "OLE Object", "Replication ID" (or "GUID"), "Large Number" (or "BigInt"),
// "Complex" (attachment or multi-value key). "calculated": true marks a
// calculated field.
//
// Indexes (IndexSpec): "columns" names 1 to 10 Byte, Integer or Long Integer
// columns; "primary": true makes it the primary key, "unique": true a
// unique index. Every index holds one entry per row.
//
// The shapes of files written through the database engine, per table
// (TableShape) unless noted:
//   "recorded_rows": 8          the definition records 8 rows, whatever the
//                               pages hold (a stale count, either way);
//   "trailing_variable_count": true
//                               rows of a table without variable-length
//                               columns end with a 2-byte variable-column
//                               count (0) before the null mask;
//   "moved_rows": [2, 5]        rows 2 and 5 were moved to another page: their
//                               place holds a pointer (offset flag 0x4000), their
//                               bytes are on an overflow page (flag 0x8000);
//   "moved_within_page_rows": [4]
//                               row 4 moved the same way, to the next place on
//                               its own page;
//   "deleted_rows": [3]         row 3 was deleted: its place is flagged
//                               0xc000 and holds no bytes;
//   "orphaned_moved_rows": [[1, "old"]]
//                               a row's older copy left on an overflow page
//                               (flag 0x8000) that no pointer reaches;
// and per column (ColumnSpec):
//   {"name": "old", "type": "Long Integer", "deleted": true}
//                               a deleted column: out of the definition, its
//                               bytes still in every row (each row gives it a value);
//   {"name": "flag", "type": "Yes/No", "added_after_row": 2}
//                               added after rows 1 and 2 were written, which
//                               do not hold it (their values for it are null);
//   {"name": "id", "type": "Long Integer", "number": 3}
//                               the column's number (its place in the rows)
//                               apart from its place in the definition.
// Throws std::runtime_error naming the table and column or index of an
// invalid entry.
DatabaseSpec ParseDescription(const nlohmann::json& description);

struct CatalogueOptions {
  int64_t songs = 1000;
  uint64_t seed = 1;
  std::string now = "2026-01-01T12:00:00";
};

// Writes a synthetic karaoke catalogue (OK_Language, OK_Songer,
// ok_songertype, ok_songtype, ok_song) with `options.songs` songs. Rows are
// generated and written one at a time, so a million songs need little memory.
// The same options always give the same bytes.
void WriteCatalogue(const CatalogueOptions& options, const std::string& path);

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_MDB_WRITER_H_
