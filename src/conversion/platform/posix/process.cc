#include "conversion/platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>
#include <vector>

namespace ktvcat::platform {
namespace {

// The first line of a small file under /proc; empty when it cannot be read.
std::string ProcLine(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char text[256];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return "";
  const std::string_view read(text, static_cast<size_t>(got));
  return std::string(read.substr(0, read.find('\n')));
}

}  // namespace

int64_t CurrentProcessId() { return static_cast<int64_t>(::getpid()); }

std::string BootId() { return ProcLine("/proc/sys/kernel/random/boot_id"); }

ProcessLookup LookUpProcess(int64_t id, ProcessState* state) {
  const std::string path = "/proc/" + std::to_string(id) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ESRCH ? ProcessLookup::kNoSuchProcess
                                             : ProcessLookup::kCannotTell;
  }
  char text[4096];
  const ssize_t got = ::read(fd, text, sizeof text);
  const int error = errno;
  ::close(fd);
  if (got <= 0) {
    return got < 0 && error == ESRCH ? ProcessLookup::kNoSuchProcess : ProcessLookup::kCannotTell;
  }
  // The fields after the command name, which may hold blanks and parentheses.
  const std::string line(text, static_cast<size_t>(got));
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return ProcessLookup::kCannotTell;
  std::istringstream fields(line.substr(name_end + 1));
  std::vector<std::string> words;
  for (std::string word; fields >> word;) words.push_back(word);
  // Field 3 is the state, field 22 the start time: words 0 and 19 here.
  if (words.size() < 20 || words[0].size() != 1) return ProcessLookup::kCannotTell;
  const std::string& ticks = words[19];
  uint64_t start_time = 0;
  if (std::from_chars(ticks.data(), ticks.data() + ticks.size(), start_time).ec != std::errc()) {
    return ProcessLookup::kCannotTell;
  }
  state->start_time = start_time;
  state->ended = words[0][0] == 'Z' || words[0][0] == 'X';
  return ProcessLookup::kFound;
}

}  // namespace ktvcat::platform
