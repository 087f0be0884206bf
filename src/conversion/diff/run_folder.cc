#include "conversion/diff/run_folder.h"

#include <sstream>
#include <system_error>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/platform/file.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/platform/process.h"
#include "conversion/target/file_names.h"

namespace ktvcat {
namespace {

constexpr size_t kRandomLength = 6;  // CreateUniqueFolder's XXXXXX
constexpr char kMarkerName[] = "owner";
constexpr std::string_view kMarkerWord = "ktvcat-diff";
constexpr size_t kLongestMarker = 256;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether `path` is a folder (not a link to one) that belongs to this user.
bool IsOwnFolder(const std::string& path) {
  platform::FileStatus status;
  return !platform::StatusOf(path, platform::Links::kDoNotFollow, &status) &&
         status.type == platform::FileType::kFolder && status.owner == platform::CurrentUser();
}

// The marker in `folder`: a regular file of this user's, not a link; nullopt
// when there is none such or it says nothing.
std::optional<RunFolderOwner> ReadMarker(const std::string& folder) {
  const std::string marker = platform::JoinPath(folder, kMarkerName);
  platform::FileStatus named;
  if (platform::StatusOf(marker, platform::Links::kDoNotFollow, &named) ||
      named.type != platform::FileType::kRegular || named.owner != platform::CurrentUser()) {
    return std::nullopt;
  }
  // Opened after the look at its name: it must still be the file looked at
  // (a link put in its place meanwhile is another file).
  platform::File file;
  platform::FileStatus opened;
  if (platform::File::OpenForReading(marker, &file) || file.Status(&opened) ||
      opened.identity.device != named.identity.device ||
      opened.identity.inode != named.identity.inode) {
    return std::nullopt;
  }
  uint8_t text[kLongestMarker];
  size_t got = 0;
  if (file.ReadAt(0, text, &got) || got == 0) return std::nullopt;
  return ParseMarker(std::string_view(reinterpret_cast<const char*>(text), got));
}

// Writes the marker of this process into `folder`. Throws ConversionError.
void WriteMarker(const std::string& folder) {
  const std::optional<RunFolderOwner> self = ThisProcess();
  // Without the system's word nothing could tell later whether this run
  // still goes, so no marker: the folder is then never taken for one of an
  // ended run.
  if (!self) return;
  const std::string marker = platform::JoinPath(folder, kMarkerName);
  const std::string text = MarkerText(*self);
  platform::File file;
  std::error_code error = platform::File::CreateNew(marker, 0600, &file);
  if (!error) {
    error = file.WriteAt(0, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  if (!error) error = file.CloseChecked();
  if (error) {
    throw ConversionError("cannot write " + marker + ": " + error.message(),
                          KindOfSystemError(error));
  }
}

}  // namespace

std::string RunFolderBase() { return platform::TemporaryFolder(); }

bool IsRunFolderName(std::string_view name) {
  if (name.size() != kDiffFolderPrefix.size() + kRandomLength ||
      !name.starts_with(kDiffFolderPrefix)) {
    return false;
  }
  for (const char c : name.substr(kDiffFolderPrefix.size())) {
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
  owner.pid = static_cast<int64_t>(pid);
  return owner;
}

std::optional<RunFolderOwner> ThisProcess() {
  const int64_t pid = platform::CurrentProcessId();
  platform::ProcessState state;
  const std::string boot_id = platform::BootId();
  if (platform::LookUpProcess(pid, &state) != platform::ProcessLookup::kFound || boot_id.empty()) {
    return std::nullopt;
  }
  return RunFolderOwner{.pid = pid, .start_ticks = state.start_time, .boot_id = boot_id};
}

bool StillRuns(const RunFolderOwner& owner) {
  const std::string boot_id = platform::BootId();
  if (boot_id.empty()) return true;
  if (boot_id != owner.boot_id) return false;
  platform::ProcessState state;
  switch (platform::LookUpProcess(owner.pid, &state)) {
    case platform::ProcessLookup::kNoSuchProcess:
      return false;
    case platform::ProcessLookup::kCannotTell:
      return true;
    case platform::ProcessLookup::kFound:
      break;
  }
  return state.start_time == owner.start_ticks && !state.ended;
}

RunFolder::RunFolder(const std::string& base) {
  std::string pattern;
  if (const std::error_code error =
          platform::CreateUniqueFolder(platform::JoinPath(base, kDiffFolderPrefix), &pattern)) {
    throw ConversionError("cannot create a temporary folder " + pattern + ": " + error.message(),
                          KindOfSystemError(error));
  }
  path_ = pattern;
  try {
    WriteMarker(path_);
  } catch (...) {
    (void)platform::RemoveTree(path_);
    throw;
  }
}

RunFolder::~RunFolder() {
  if (!platform::RemoveTree(path_)) return;
  // Removing a tree needs a descriptor for the folder, and a run that ran
  // out of them ends here: what a failed run leaves in it is the marker
  // alone (the conversion removes its own files), and that goes without one.
  (void)platform::RemoveFile(platform::JoinPath(path_, kMarkerName));
  (void)platform::RemoveFolder(path_);
}

int RemoveFoldersOfEndedRuns(const std::string& base) {
  int removed = 0;
  std::vector<std::string> names;
  if (platform::ListFolder(base, &names)) return 0;
  for (const std::string& name : names) {
    const std::string folder = platform::JoinPath(base, name);
    if (!IsRunFolderName(name) || !IsOwnFolder(folder)) continue;
    const std::optional<RunFolderOwner> owner = ReadMarker(folder);
    if (!owner || StillRuns(*owner)) continue;
    if (!platform::RemoveTree(folder)) ++removed;
  }
  return removed;
}

}  // namespace ktvcat
