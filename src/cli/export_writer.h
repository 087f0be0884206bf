// Writing the rows of a source cursor as CSV or JSON Lines.
//
// Values are the texts the copiers would bind (the rendering of
// conversion/access/render.h). CSV follows RFC 4180: a header line with the
// column names, CR LF line ends, fields quoted when they hold a comma, a
// quote, CR or LF (quotes doubled); NULL is an empty field and an empty text
// a quoted empty field (""). JSON Lines gives one object per row, keys in
// column order, values as strings and NULL as null.

#ifndef KTVCAT_CLI_EXPORT_WRITER_H_
#define KTVCAT_CLI_EXPORT_WRITER_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "conversion/query/cursor.h"

namespace ktvcat::cli {

enum class ExportFormat { kCsv, kJsonLines };

// Appends `text` to `*out` as one CSV field, quoted when it needs to be.
void AppendCsvField(std::string_view text, std::string* out);

// Reads `cursor` to its end and writes every row to `out` in `format`.
// Returns the number of rows written. Throws ConversionError when the stream
// fails (a full disk), when a JSON value is not valid UTF-8, or when a result
// has two columns of the same name (JSON objects need distinct keys); errors of
// the cursor pass through.
int64_t WriteRows(Cursor& cursor, ExportFormat format, std::ostream& out);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_EXPORT_WRITER_H_
