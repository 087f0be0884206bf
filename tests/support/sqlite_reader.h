// Reading a produced SQLite file back in tests: every row of a query as
// "typeof:value" cells, so that a check sees both the stored value and its
// type.

#ifndef KTVCAT_TESTS_SUPPORT_SQLITE_READER_H_
#define KTVCAT_TESTS_SUPPORT_SQLITE_READER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace ktvcat::test_support {

using Rows = std::vector<std::vector<std::string>>;

// Runs `sql` on the file at `path`, opened read-only, and returns each cell as
// "integer:12", "real:1.5", "text:abc", "blob:...", "null:". Throws
// std::runtime_error naming the file or the statement and SQLite's message
// when the file cannot be opened or the statement fails.
Rows QueryTyped(const std::string& path, const std::string& sql);

// What a catalogue holds, as a reader of it sees it: the schema text of every
// table and index, and every row of each of the six tables with its rowid,
// each value with its type. Throws like QueryTyped.
Rows CatalogueContent(const std::string& path);

// The number of rows of `table` in the file at `path`. Throws like QueryTyped.
int64_t CountRows(const std::string& path, const std::string& table);

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_SUPPORT_SQLITE_READER_H_
