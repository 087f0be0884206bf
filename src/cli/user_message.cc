#include "cli/user_message.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "conversion/base/printable.h"

namespace ktvcat::cli {

std::string MessageLine(std::string_view message) {
  return "ktvcat: " + PrintableText(message) + "\n";
}

std::string LibmdbNoteLine(std::string_view source, std::string_view libmdb_text) {
  if (libmdb_text.empty()) return "";
  return MessageLine("libmdb reported problems while reading " + std::string(source) + ": " +
                     std::string(libmdb_text));
}

std::string LimitMessage(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return "out of memory: the limit on memory (ulimit -v) is too low for this file, or the "
           "system has no more memory";
  }
  if (const auto* system = dynamic_cast<const std::system_error*>(&error);
      system != nullptr && system->code().value() == EAGAIN &&
      system->code().category() == std::generic_category()) {
    return std::string("cannot create a thread (") + system->what() +
           "); the limit on processes (ulimit -u) or on memory may be too low";
  }
  return "";
}

std::string ExceptionMessage(const std::exception& error) {
  std::string limit = LimitMessage(error);
  return limit.empty() ? error.what() : limit;
}

}  // namespace ktvcat::cli
