/*
 * Captures what is written to stderr, and on request swallows stdout, from construction until
 * Take, which returns the stderr text as one line.
 */
#include "conversion/access/libmdb_messages.h"

#include <cstdio>

namespace ktvcat {

namespace {

// What is kept of a stream's capture.
constexpr size_t kCaptureLimit = 65536;

}  // namespace

LibmdbMessages::LibmdbMessages(bool capture_stdout) {
  // Text already buffered must reach the real streams before they are redirected, or it would land
  // in the capture.
  std::fflush(stdout);
  std::fflush(stderr);
  if (capture_stdout) stdout_.emplace(platform::StandardStream::kOutput);
  stderr_.emplace(platform::StandardStream::kError);
}

LibmdbMessages::~LibmdbMessages() { Take(); }

std::string LibmdbMessages::Take() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (stdout_) stdout_->Stop(0);  // what libmdb dumps there is dropped
  const std::string raw = stderr_ ? stderr_->Stop(kCaptureLimit) : "";
  // Lines without their blanks, joined.
  std::string text;
  size_t start = 0;
  // An empty capture or a final newline yields one empty piece, which is skipped like a blank
  // line: " a", "" and "b " become "a; b".
  while (start <= raw.size()) {
    size_t end = raw.find('\n', start);
    if (end == std::string::npos) end = raw.size();
    size_t a = start, b = end;
    while (a < b && static_cast<unsigned char>(raw[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(raw[b - 1]) <= ' ') --b;
    if (b > a) {
      if (!text.empty()) text += "; ";
      text.append(raw, a, b - a);
    }
    start = end + 1;
  }
  return text;
}

std::string WithLibmdbText(const std::string& message, const std::string& libmdb_text) {
  return libmdb_text.empty() ? message : message + " (libmdb: " + libmdb_text + ")";
}

}  // namespace ktvcat
