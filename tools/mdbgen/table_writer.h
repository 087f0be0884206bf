// Writes one table: rows into data pages as they arrive, long values into
// LVAL pages, moved rows' bytes into overflow pages, then (in Finish) the
// index pages, the usage maps and the table definition. Only the pages being
// filled (and the index entries, one per row and index) are held in memory,
// so a table of any length streams through.

#ifndef KTVCAT_TOOLS_MDBGEN_TABLE_WRITER_H_
#define KTVCAT_TOOLS_MDBGEN_TABLE_WRITER_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mdbgen/column_codec.h"
#include "mdbgen/index_writer.h"
#include "mdbgen/mdb_writer.h"
#include "mdbgen/page_file.h"
#include "mdbgen/row_page.h"
#include "mdbgen/usage_map.h"

namespace mdbgen {

class TableWriter {
 public:
  // Checks the columns (names, sizes, at most 255 of them, the order of added
  // columns), the indexes and the shape, and reserves the table definition
  // pages, or uses `definition_page` when given (the catalogue's own table
  // lives at page 2). Throws std::runtime_error naming the table and column
  // or index of an invalid declaration.
  TableWriter(PageFile& file, std::string name, std::vector<ColumnSpec> columns,
              uint32_t sort_order_lcid, bool system_table,
              std::optional<uint32_t> definition_page = std::nullopt,
              std::vector<IndexSpec> indexes = {}, TableShape shape = {});

  // Encodes and stores one row (one value per column, deleted and added
  // columns included, in column order).
  // Throws std::runtime_error "table 'T', row N, column 'C': why".
  void AddRow(std::span<const nlohmann::json> values);

  // Writes the orphaned moved rows of the shape, the last pages, the index
  // pages, the usage maps (into `maps`) and the definition. Throws
  // std::runtime_error when a moved or deleted row named by the shape was
  // never written, or for a bad value of an orphaned row.
  void Finish(UsageMapPages& maps);

  const std::string& name() const { return name_; }
  uint32_t definition_page() const { return definition_page_; }
  // The rows added, deleted ones included.
  int64_t row_count() const { return row_count_; }

 private:
  // Where a row went: its data page and its number on that page.
  struct RowPlace {
    uint32_t page = 0;
    uint8_t row = 0;
  };

  // The constructor's parts: LayOutColumns checks the columns and gives each
  // its number and its fixed offset or variable index, CheckShape checks the
  // shape's counts and row numbers, SetUpIndexes checks the indexes. Each
  // throws std::runtime_error for what it checks.
  void LayOutColumns(const std::string& where);
  void CheckShape(const std::string& where);
  void SetUpIndexes(std::vector<IndexSpec> indexes, const std::string& where);
  std::string DefinitionBytes(uint32_t usage_map, uint32_t free_map,
                              std::span<const IndexWriter::Written> indexes) const;
  // The bytes of a row written as row `number` (which decides the columns it
  // holds); `encoded` receives its values.
  std::string EncodeRow(std::span<const nlohmann::json> values, int64_t number,
                        const std::string& where, std::vector<EncodedValue>* encoded);
  std::string LongValueField(const std::string& payload, size_t room_in_row);
  uint32_t StoreInLongValuePage(const std::string& payload);
  uint32_t StoreInChain(const std::string& payload);
  // The data page being filled, or a new one when it lacks room for `rows`
  // rows of `bytes` bytes in all (with one offset entry fewer than `rows`).
  RowPage& DataPageWithRoom(size_t bytes, int rows);
  RowPlace StoreRow(const std::string& row, uint16_t offset_flags);
  // Writes the pointer to `to` over the first bytes of a moved row's place.
  static void PutPointer(std::string& place, RowPlace to);
  RowPlace StoreOnOverflowPage(const std::string& row);

  PageFile& file_;
  std::string name_;
  std::vector<ColumnSpec> columns_;  // every column a row holds, deleted ones included
  std::vector<ColumnLayout> layouts_;
  std::vector<uint16_t> numbers_;  // of each column
  std::vector<size_t> by_number_;  // the column of each number
  std::vector<uint16_t> fixed_offsets_;
  std::vector<uint16_t> var_indexes_;
  // For the columns numbered below k (the columns a row written before a
  // column was added holds): the bytes of their fixed area and their number
  // of variable columns.
  std::vector<size_t> fixed_area_of_first_;
  std::vector<size_t> var_count_of_first_;
  size_t var_count_ = 0;     // variable columns, deleted ones included
  size_t live_columns_ = 0;  // columns in the definition
  uint32_t lcid_;
  bool system_;
  TableShape shape_;
  std::unordered_map<int64_t, bool> moved_rows_;  // row -> moved within its page
  std::unordered_set<int64_t> deleted_rows_;
  std::vector<IndexWriter> indexes_;
  uint32_t definition_page_ = 0;
  uint32_t definition_page_count_ = 1;
  int64_t row_count_ = 0;
  int64_t deleted_count_ = 0;

  std::optional<RowPage> data_page_;
  uint32_t data_page_number_ = 0;
  std::vector<uint32_t> data_pages_;  // data and overflow pages, in the order allocated
  std::vector<uint32_t> pages_with_room_;
  std::optional<RowPage> overflow_page_;
  uint32_t overflow_page_number_ = 0;
  std::optional<RowPage> lval_page_;
  uint32_t lval_page_number_ = 0;
};

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_TABLE_WRITER_H_
