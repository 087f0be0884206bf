#include "conversion/diff/run_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = "ktvcat-diff-";
constexpr size_t kRandomLength = 6;  // mkdtemp's XXXXXX
constexpr char kMarkerName[] = "owner";
constexpr std::string_view kMarkerWord = "ktvcat-diff";

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The first line of a small file under /proc; empty when it cannot be read.
std::string ProcLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The state and start time of process `pid` from /proc/<pid>/stat: its
// fields after the command name (which may hold blanks and parentheses).
struct ProcessState {
  char state = '?';
  uint64_t start_ticks = 0;
};
enum class Lookup { kFound, kNoSuchProcess, kCannotTell };

Lookup LookUpProcess(pid_t pid, ProcessState* found) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOENT || errno == ESRCH ? Lookup::kNoSuchProcess : Lookup::kCannotTell;
  char text[4096];
  const ssize_t got = ::read(fd, text, sizeof text);
  ::close(fd);
  if (got <= 0) return got < 0 && errno == ESRCH ? Lookup::kNoSuchProcess : Lookup::kCannotTell;
  const std::string line(text, static_cast<size_t>(got));
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return Lookup::kCannotTell;
  std::istringstream fields(line.substr(name_end + 1));
  std::vector<std::string> words;
  for (std::string word; fields >> word;) words.push_back(word);
  // Field 3 is the state, field 22 the start time: words 0 and 19 here.
  if (words.size() < 20 || words[0].size() != 1) return Lookup::kCannotTell;
  found->state = words[0][0];
  const std::string& ticks = words[19];
  if (std::from_chars(ticks.data(), ticks.data() + ticks.size(), found->start_ticks).ec !=
      std::errc()) {
    return Lookup::kCannotTell;
  }
  return Lookup::kFound;
}

std::string BootId() { return ProcLine("/proc/sys/kernel/random/boot_id"); }

// Whether `path` is a folder (not a link to one) that belongs to this user.
bool IsOwnFolder(const fs::path& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

// The marker in `folder`: a regular file of this user's, read without
// following a link; nullopt when there is none such or it says nothing.
std::optional<RunFolderOwner> ReadMarker(const fs::path& folder) {
  const fs::path marker = folder / kMarkerName;
  const int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info;
  char text[256];
  ssize_t got = -1;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) {
    got = ::read(fd, text, sizeof text);
  }
  ::close(fd);
  if (got <= 0) return std::nullopt;
  return ParseMarker(std::string_view(text, static_cast<size_t>(got)));
}

// Writes the marker of this process into `folder`. Throws ConversionError.
void WriteMarker(const fs::path& folder) {
  const std::optional<RunFolderOwner> self = ThisProcess();
  // Without /proc nothing could tell later whether this run still goes, so
  // no marker: the folder is then never taken for one of an ended run.
  if (!self) return;
  const fs::path marker = folder / kMarkerName;
  const std::string text = MarkerText(*self);
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  const bool written =
      fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!written) {
    throw ConversionError("cannot write " + marker.string() + ": " + std::strerror(error),
                          KindOfSystemError(error));
  }
}

}  // namespace

fs::path RunFolderBase() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  return error ? fs::path("/tmp") : base;
}

bool IsRunFolderName(std::string_view name) {
  if (name.size() != kPrefix.size() + kRandomLength || !name.starts_with(kPrefix)) return false;
  for (const char c : name.substr(kPrefix.size())) {
    if (!IsLetterOrDigit(c)) return false;
  }
  return true;
}

std::string MarkerText(const RunFolderOwner& owner) {
  return std::string(kMarkerWord) + " " + std::to_string(owner.pid) + " " +
         std::to_string(owner.start_ticks) + " " + owner.boot_id + "\n";
}

std::optional<RunFolderOwner> ParseMarker(std::string_view text) {
  std::istringstream words{std::string(text)};
  std::string word;
  RunFolderOwner owner;
  long long pid = 0;
  if (!(words >> word) || word != kMarkerWord || !(words >> pid >> owner.start_ticks) ||
      !(words >> owner.boot_id) || pid <= 0) {
    return std::nullopt;
  }
  owner.pid = static_cast<pid_t>(pid);
  return owner;
}

std::optional<RunFolderOwner> ThisProcess() {
  const pid_t pid = ::getpid();
  ProcessState state;
  const std::string boot_id = BootId();
  if (LookUpProcess(pid, &state) != Lookup::kFound || boot_id.empty()) return std::nullopt;
  return RunFolderOwner{.pid = pid, .start_ticks = state.start_ticks, .boot_id = boot_id};
}

bool StillRuns(const RunFolderOwner& owner) {
  const std::string boot_id = BootId();
  if (boot_id.empty()) return true;
  if (boot_id != owner.boot_id) return false;
  ProcessState state;
  switch (LookUpProcess(owner.pid, &state)) {
    case Lookup::kNoSuchProcess:
      return false;
    case Lookup::kCannotTell:
      return true;
    case Lookup::kFound:
      break;
  }
  return state.start_ticks == owner.start_ticks && state.state != 'Z' && state.state != 'X';
}

RunFolder::RunFolder(const fs::path& base) {
  std::string pattern = (base / (std::string(kPrefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int error = errno;
    throw ConversionError(
        "cannot create a temporary folder " + pattern + ": " + std::strerror(error),
        KindOfSystemError(error));
  }
  path_ = pattern;
  try {
    WriteMarker(path_);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    throw;
  }
}

RunFolder::~RunFolder() {
  std::error_code error;
  fs::remove_all(path_, error);
  if (!error) return;
  // remove_all needs a descriptor for the folder, and a run that ran out of
  // them ends here: what a failed run leaves in it is the marker alone (the
  // conversion removes its own files), and that goes without one.
  fs::remove(path_ / kMarkerName, error);
  fs::remove(path_, error);
}

int RemoveFoldersOfEndedRuns(const fs::path& base) {
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator entry(base, error), end; !error && entry != end;
       entry.increment(error)) {
    const fs::path folder = entry->path();
    if (!IsRunFolderName(folder.filename().native()) || !IsOwnFolder(folder)) continue;
    const std::optional<RunFolderOwner> owner = ReadMarker(folder);
    if (!owner || StillRuns(*owner)) continue;
    std::error_code ignored;
    if (fs::remove_all(folder, ignored) > 0 && !ignored) ++removed;
  }
  return removed;
}

}  // namespace ktvcat
