// Where a select runs: the file, the table and the statement text, for the
// messages of errors found while binding or running it.

#ifndef KTVCAT_CONVERSION_QUERY_SELECT_CONTEXT_H_
#define KTVCAT_CONVERSION_QUERY_SELECT_CONTEXT_H_

#include <cstddef>
#include <string>

namespace ktvcat {

struct SelectContext {
  std::string file;       // the Access file's path
  std::string table;      // the table name as the catalogue spells it
  std::string statement;  // the select statement as run

  // "table "T" of "FILE"".
  std::string TableAndFile() const { return "table \"" + table + "\" of \"" + file + "\""; }
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_QUERY_SELECT_CONTEXT_H_
