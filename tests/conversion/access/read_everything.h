// Reads a whole Access file as the converter reads it, for tests that damage
// files and compare what comes out.

#ifndef KTVCAT_TESTS_CONVERSION_ACCESS_READ_EVERYTHING_H_
#define KTVCAT_TESTS_CONVERSION_ACCESS_READ_EVERYTHING_H_

#include <string>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/access/render.h"
#include "conversion/base/error.h"

namespace ktvcat::test_support {

// Every value of every user table of the file at `path`, rendered ("NULL"
// for a NULL), each table after a line "table NAME"; or "error: " and the
// reader's message.
inline std::string ReadEverything(const std::string& path) {
  std::string dump;
  try {
    AccessDatabase db(path);
    for (const std::string& name : db.TableNames()) {
      auto table = db.OpenTable(name);
      std::vector<int> wanted;
      for (size_t i = 0; i < table->columns().size(); ++i) wanted.push_back(static_cast<int>(i));
      std::vector<Value> values;
      dump += "table " + name + "\n";
      while (table->ReadRow(wanted, &values)) {
        for (const Value& value : values) {
          if (value.is_null) {
            dump += "NULL";
          } else {
            AppendRenderedValue(value, &dump);
          }
          dump += '|';
        }
        dump += '\n';
      }
    }
  } catch (const ConversionError& e) {
    return std::string("error: ") + e.what();
  }
  return dump;
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_CONVERSION_ACCESS_READ_EVERYTHING_H_
