// WriteDatabase: a DatabaseSpec held in memory, written through DatabaseWriter.

#include "mdbgen/mdb_writer.h"

#include "mdbgen/database_writer.h"

namespace mdbgen {

void WriteDatabase(const DatabaseSpec& database, const std::string& path) {
  DatabaseWriter writer(path, database.sort_order_lcid, database.format_version,
                        database.sort_order_version);
  for (const TableSpec& table : database.tables) {
    writer.BeginTable(table.name, table.columns, table.indexes, table.shape);
    for (const auto& row : table.rows) writer.AddRow(row);
  }
  writer.Commit();
}

}  // namespace mdbgen
