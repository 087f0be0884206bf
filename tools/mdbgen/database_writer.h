// Writes a whole database: the definition page (page 0), the user tables
// one after another as their rows stream in, and at the end the catalogue
// table MSysObjects (definition at page 2) with one entry per table. The
// file appears at its path only when Commit() succeeds.

#ifndef KTVCAT_TOOLS_MDBGEN_DATABASE_WRITER_H_
#define KTVCAT_TOOLS_MDBGEN_DATABASE_WRITER_H_

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "mdbgen/mdb_writer.h"
#include "mdbgen/page_file.h"
#include "mdbgen/table_writer.h"
#include "mdbgen/usage_map.h"

namespace mdbgen {

// The definition page of a Jet 4 database with the given sort order: the
// "Standard Jet DB" signature and version 1 (or, for a `format_version` of
// 2 to 6 in its lowest byte, "Standard ACE DB" and that version), and the
// RC4-masked region holding the code page, no encryption key, an empty
// password and a fixed creation date (so equal input gives equal files).
// `sort_order_version` is the byte after the LCID (0 legacy General, 1 Access
// 2010 General).
Page DatabaseDefinitionPage(uint32_t sort_order_lcid, uint32_t format_version = 1,
                            uint8_t sort_order_version = 0);

class DatabaseWriter {
 public:
  // Throws std::runtime_error for a sort order that is not an LCID or a
  // format version whose lowest byte is not 1 to 6.
  DatabaseWriter(const std::string& path, uint32_t sort_order_lcid, uint32_t format_version = 1,
                 uint8_t sort_order_version = 0);

  // Starts a table with its indexes and shape; the previous one, if any, is
  // finished first. Throws std::runtime_error for a bad declaration or a
  // table name used twice.
  void BeginTable(const std::string& name, const std::vector<ColumnSpec>& columns,
                  const std::vector<IndexSpec>& indexes = {}, const TableShape& shape = {});
  // Adds a row to the current table.
  void AddRow(std::span<const nlohmann::json> values);
  // Finishes the last table, writes the catalogue and the definition page,
  // and moves the file into place.
  void Commit();

 private:
  void FinishTable();

  uint32_t lcid_;
  uint32_t format_version_;
  uint8_t sort_order_version_;
  PageFile file_;
  UsageMapPages maps_;
  std::unique_ptr<TableWriter> table_;
  struct Entry {
    std::string name;
    uint32_t definition_page;
  };
  std::vector<Entry> finished_;
};

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_DATABASE_WRITER_H_
