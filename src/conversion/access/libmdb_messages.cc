#include "conversion/access/libmdb_messages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ktvcat {

LibmdbMessages::Redirect LibmdbMessages::Start(int fd, const char* name) {
  Redirect r;
  r.capture = memfd_create(name, MFD_CLOEXEC);
  if (r.capture < 0) return Redirect{.error = errno};
  r.saved = dup(fd);
  if (r.saved < 0 || dup2(r.capture, fd) < 0) {
    const int error = errno;
    if (r.saved >= 0) close(r.saved);
    close(r.capture);
    return Redirect{.error = error};
  }
  r.fd = fd;
  return r;
}

std::string LibmdbMessages::Stop(Redirect* r) {
  if (r->fd < 0) return "";
  dup2(r->saved, r->fd);
  close(r->saved);
  std::string raw;
  char buf[4096];
  off_t offset = 0;
  ssize_t n;
  while (raw.size() < 65536 && (n = pread(r->capture, buf, sizeof buf, offset)) > 0) {
    raw.append(buf, static_cast<size_t>(n));
    offset += n;
  }
  close(r->capture);
  *r = Redirect();
  return raw;
}

LibmdbMessages::LibmdbMessages(bool capture_stdout) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (capture_stdout) stdout_ = Start(STDOUT_FILENO, "ktvcat-libmdb-stdout");
  stderr_ = Start(STDERR_FILENO, "ktvcat-libmdb-stderr");
}

LibmdbMessages::~LibmdbMessages() { Take(); }

std::string LibmdbMessages::Take() {
  std::fflush(stdout);
  std::fflush(stderr);
  Stop(&stdout_);
  const std::string raw = Stop(&stderr_);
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
