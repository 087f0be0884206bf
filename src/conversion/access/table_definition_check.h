// Checks of a table's structure that must pass before libmdb reads the table.
//
// libmdb 1.0.0 trusts what a table definition says: it follows the chain of
// definition pages and the usage map without checking that they exist, copies
// an empty usage map and indexes into it, and keeps at most 256 columns on its
// stack. CheckTableDefinition reads the same structures with bounds checks, so
// that a damaged or truncated file fails with a message instead of a crash.

#ifndef KTVCAT_CONVERSION_ACCESS_TABLE_DEFINITION_CHECK_H_
#define KTVCAT_CONVERSION_ACCESS_TABLE_DEFINITION_CHECK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/access/file_header.h"
#include "conversion/access/page_file.h"

namespace ktvcat {

// A column as the table definition describes it.
struct ColumnFacts {
  uint16_t number = 0;      // The column's number, also its bit in each row's null mask.
  uint8_t precision = 0;    // Decimal only.
  uint8_t scale = 0;        // Decimal only.
  bool calculated = false;  // An Access 2010 calculated field (ACE files only).
  // The two bytes that hold a Text or Memo column's sort order (an LCID).
  uint16_t sort_order = 0;
};

// An index as the table definition describes it (a physical one: several
// logical indexes can share it).
struct IndexFacts {
  uint32_t first_page = 0;     // the root of its tree of pages
  bool ignores_nulls = false;  // rows whose key is NULL have no entry
};

// What CheckTableDefinition reads from a table definition.
struct TableDefinition {
  std::vector<ColumnFacts> columns;  // in the order of their numbers
  uint32_t max_columns = 0;          // the most columns a row can hold, deleted ones included
  std::vector<IndexFacts> indexes;   // empty when the definition's index part is cut short
};

// Throws ConversionError (naming the table, the page and the file at `path`)
// unless the definition of the table at `page` is whole: every definition
// page, its columns and names, the usage map and the free-space map lie inside
// the file, and every page the usage map lists exists.
TableDefinition CheckTableDefinition(const PageFile& file, const FileHeader& header, uint32_t page,
                                     std::string_view table_name, const std::string& path);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_TABLE_DEFINITION_CHECK_H_
