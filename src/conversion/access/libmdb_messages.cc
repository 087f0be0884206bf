#include "conversion/access/libmdb_messages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace ktvcat {

LibmdbMessages::LibmdbMessages() {
  std::fflush(stderr);
  capture_ = memfd_create("ktvcat-libmdb-messages", MFD_CLOEXEC);
  if (capture_ < 0) return;
  saved_stderr_ = dup(STDERR_FILENO);
  if (saved_stderr_ < 0 || dup2(capture_, STDERR_FILENO) < 0) {
    if (saved_stderr_ >= 0) close(saved_stderr_);
    close(capture_);
    saved_stderr_ = capture_ = -1;
  }
}

LibmdbMessages::~LibmdbMessages() { Take(); }

std::string LibmdbMessages::Take() {
  if (capture_ < 0) return "";
  std::fflush(stderr);
  dup2(saved_stderr_, STDERR_FILENO);
  close(saved_stderr_);
  std::string raw;
  char buf[4096];
  off_t offset = 0;
  ssize_t n;
  while (raw.size() < 65536 && (n = pread(capture_, buf, sizeof buf, offset)) > 0) {
    raw.append(buf, static_cast<size_t>(n));
    offset += n;
  }
  close(capture_);
  saved_stderr_ = capture_ = -1;
  // Lines without their blanks, joined.
  std::string text;
  size_t start = 0;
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
