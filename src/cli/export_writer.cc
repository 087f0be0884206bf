/*
 * Reads a cursor once from start to end and builds each row as text in a memory buffer, which goes
 * to the stream in large pieces. Both formats share the buffer, the row count and the failure
 * check. Because rows leave in pieces, an error part of the way through can leave earlier rows in
 * the output. The count is returned only after the last piece and the stream's own flush have
 * succeeded.
 */
#include "cli/export_writer.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "conversion/base/ascii.h"
#include "conversion/base/error.h"

namespace ktvcat::cli {
namespace {

// Flush the row buffer to the stream once it holds this many bytes.
constexpr size_t kFlushBytes = 1 << 16;

// Why the stream stopped taking bytes: the system's reason for the write
// that failed (a full disk, a file-size limit, a closed pipe), when it gave one.
[[noreturn]] void ThrowWriteFailure(int error) {
  throw ConversionError("export: cannot write the output" +
                        (error != 0 ? ": " + std::string(std::strerror(error))
                                    : std::string(" (disk full or closed pipe?)")));
}

void Flush(std::string* buffer, std::ostream& out) {
  // Cleared first, so that a reason left by some earlier call is not reported for this write. A
  // stream that had already failed attempts no write, and errno then stays 0.
  errno = 0;
  out.write(buffer->data(), static_cast<std::streamsize>(buffer->size()));
  buffer->clear();
  if (!out) ThrowWriteFailure(errno);
}

void CheckDistinctNames(const Cursor& cursor) {
  std::set<std::string> seen;
  for (int i = 0; i < cursor.ColumnCount(); ++i) {
    std::string key;
    // Names are compared without ASCII case, so "Name" and "NAME" are refused too. With two equal
    // names the later value would replace the earlier one in the row's object. The check comes
    // before the first row is read, so a refusal writes nothing.
    for (char c : cursor.ColumnName(i)) key += AsciiToLower(c);
    if (!seen.insert(key).second) {
      throw ConversionError("export: the result has two columns named \"" + cursor.ColumnName(i) +
                            "\"; JSON Lines needs distinct names (use --columns)");
    }
  }
}

}  // namespace

void AppendCsvField(std::string_view text, std::string* out) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out->append(text);
    return;
  }
  out->push_back('"');
  for (char c : text) {
    // A quote is written twice: say "hi" becomes "say ""hi""" with the outer pair.
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

int64_t WriteRows(Cursor& cursor, ExportFormat format, std::ostream& out) {
  const int count = cursor.ColumnCount();
  std::string buffer;
  int64_t rows = 0;
  if (format == ExportFormat::kCsv) {
    for (int i = 0; i < count; ++i) {
      if (i > 0) buffer += ',';
      AppendCsvField(cursor.ColumnName(i), &buffer);
    }
    buffer += "\r\n";
    while (cursor.Next()) {
      ++rows;
      for (int i = 0; i < count; ++i) {
        if (i > 0) buffer += ',';
        // The comma is already written by now, so a NULL still keeps its place in the row.
        if (cursor.ColumnIsNull(i)) continue;
        std::string_view text = cursor.ColumnText(i);
        // AppendCsvField adds nothing for an empty text, which would then look like NULL.
        if (text.empty()) {
          buffer += "\"\"";
        } else {
          AppendCsvField(text, &buffer);
        }
      }
      buffer += "\r\n";
      // Tested after a whole row, so the buffer can pass the limit by up to one row.
      if (buffer.size() >= kFlushBytes) Flush(&buffer, out);
    }
  } else {
    CheckDistinctNames(cursor);
    while (cursor.Next()) {
      ++rows;
      // The ordered variant keeps keys as inserted; a plain json object would sort them by name.
      nlohmann::ordered_json object = nlohmann::ordered_json::object();
      for (int i = 0; i < count; ++i) {
        if (cursor.ColumnIsNull(i)) {
          object[cursor.ColumnName(i)] = nullptr;
        } else {
          object[cursor.ColumnName(i)] = std::string(cursor.ColumnText(i));
        }
      }
      // dump() throws on a string that is not valid UTF-8. Rows still waiting in the buffer are
      // then dropped.
      try {
        buffer += object.dump();
      } catch (const nlohmann::json::exception& e) {
        throw ConversionError("export: row " + std::to_string(rows) +
                              " cannot be written as JSON: " + e.what());
      }
      buffer += '\n';
      if (buffer.size() >= kFlushBytes) Flush(&buffer, out);
    }
  }
  Flush(&buffer, out);
  // The stream may hold bytes of its own, so a full disk can show up only at this flush.
  errno = 0;
  out.flush();
  if (!out) ThrowWriteFailure(errno);
  return rows;
}

}  // namespace ktvcat::cli
