// Test support: a whole table read through libmdb (mdbtools), the reference
// reader the generated files must satisfy. Values are kept both as libmdb's
// text and as the bytes it located, with NULL told apart from an empty value
// through libmdb's own row decoder.

#ifndef KTVCAT_TESTS_MDBGEN_LIBMDB_TABLE_H_
#define KTVCAT_TESTS_MDBGEN_LIBMDB_TABLE_H_

#include <string>
#include <vector>

namespace mdbgen_test {

struct LibmdbColumn {
  std::string name;
  int type = 0;  // Jet type code
  int size = 0;
  int precision = 0;
  int scale = 0;
};

struct LibmdbCell {
  bool is_null = true;
  std::string text;   // libmdb's rendering (Memo: the whole text)
  std::string bytes;  // fixed columns and Text: the stored bytes; OLE: the whole object
};

struct LibmdbTable {
  unsigned definition_page = 0;
  unsigned declared_rows = 0;  // the row count in the table definition
  int usage_map_type = -1;     // 0: inline bitmap, 1: bitmap pages
  std::vector<LibmdbColumn> columns;
  std::vector<std::vector<LibmdbCell>> rows;
};

// Reads `table` of the file at `path`; throws std::runtime_error when libmdb
// cannot open the file or find the table.
LibmdbTable ReadWithLibmdb(const std::string& path, const std::string& table);

struct LibmdbIndex {
  std::string name;
  int type = 0;   // 1: primary key
  int flags = 0;  // 0x01: unique
  unsigned root_page = 0;
  std::vector<std::string> columns;
  // What libmdb's walk of the index returns, in order: page << 8 | row of
  // each entry. libmdb 1.0.0 walks the index tree, then follows the leaf
  // chain from the last leaf it saw through the word at byte 12 of a leaf,
  // which in Jet 4 is the previous leaf: an index of more than one leaf
  // page comes back with entries twice.
  std::vector<unsigned> entries;
};

// The indexes of `table` as libmdb reads them; throws std::runtime_error
// when libmdb cannot open the file or find the table.
std::vector<LibmdbIndex> ReadIndexesWithLibmdb(const std::string& path, const std::string& table);

// The user tables libmdb's catalogue lists, in catalogue order.
std::vector<std::string> LibmdbUserTables(const std::string& path);

struct LibmdbHeader {
  int jet_version = -1;  // 1: Jet 4
  int sort_order = 0;    // LCID
  int code_page = 0;
  long database_key = -1;  // 0: pages are not encrypted
};

// What libmdb reads from the file's definition page.
LibmdbHeader ReadHeaderWithLibmdb(const std::string& path);

}  // namespace mdbgen_test

#endif  // KTVCAT_TESTS_MDBGEN_LIBMDB_TABLE_H_
