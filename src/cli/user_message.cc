/*
 * Text from a source, from libmdb or from an exception is made printable in MessageLine before the
 * final newline is added, so that newline is the one line break written raw.
 */
#include "cli/user_message.h"

#include "conversion/base/printable.h"
#include "conversion/base/system_limit.h"

namespace ktvcat::cli {

std::string MessageLine(std::string_view message) {
  return "ktvcat: " + PrintableText(message) + "\n";
}

std::string LibmdbNoteLine(std::string_view source, std::string_view libmdb_text) {
  if (libmdb_text.empty()) return "";
  return MessageLine("libmdb reported problems while reading " + std::string(source) + ": " +
                     std::string(libmdb_text));
}

std::string ExceptionMessage(const std::exception& error) { return DescribeException(error); }

}  // namespace ktvcat::cli
