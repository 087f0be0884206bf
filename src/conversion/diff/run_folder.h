// The private temporary folders that diff converts Access sides into, and
// the removal of those that killed runs left behind.
//
// Each folder is "ktvcat-diff-XXXXXX" under the system's temporary folder
// (target/file_names.h; only this user may use it), created by one run and removed by it at its
// end. A run that is killed (kill -9) cannot remove it, and a converted catalogue of a million
// songs takes some 70 MB. So each folder holds a marker file, "owner", that names the process that
// made it: its pid, the time it started (as the system tells it, platform/process.h, so that a pid
// used again by another process is not taken for the same run) and the system's boot id (a folder
// kept across a reboot names a process of an earlier boot). A later run removes the folders whose
// owner has ended.

#ifndef KTVCAT_CONVERSION_DIFF_RUN_FOLDER_H_
#define KTVCAT_CONVERSION_DIFF_RUN_FOLDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ktvcat {

// The folder that run folders are made in: the system's temporary folder
// ($TMPDIR, else /tmp).
std::string RunFolderBase();

// True when the bare name `name` is one a run folder gets.
bool IsRunFolderName(std::string_view name);

// Who made a run folder, as its marker says.
struct RunFolderOwner {
  int64_t pid = 0;
  uint64_t start_ticks = 0;  // when the process started (platform::ProcessState::start_time)
  std::string boot_id;       // the boot of the system it ran on (platform::BootId)
};

// The marker's text for `owner`, and back; nullopt for a text that is not one.
std::string MarkerText(const RunFolderOwner& owner);
std::optional<RunFolderOwner> ParseMarker(std::string_view text);

// This process, as a marker names it; nullopt when the system does not say.
std::optional<RunFolderOwner> ThisProcess();

// Whether the process `owner` names still runs: false when no process has
// its pid, when the process with that pid started at another time or has
// ended and waits for its parent (a zombie), or when the marker comes from
// an earlier boot; true when the system cannot tell.
bool StillRuns(const RunFolderOwner& owner);

class RunFolder {
 public:
  // Creates a new folder of this run under `base`, with its marker. Throws
  // ConversionError when it cannot.
  explicit RunFolder(const std::string& base = RunFolderBase());
  // Removes the folder with everything in it. Never throws.
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Removes what runs that have ended left under `base`: folders (not links)
// with a run folder's name, owned by this user, whose marker names a process
// that no longer runs (StillRuns). A folder without a readable marker (made
// a moment ago, by a run that has not written it yet) is left alone, as is
// everything else. Never throws; returns how many folders went.
int RemoveFoldersOfEndedRuns(const std::string& base = RunFolderBase());

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_DIFF_RUN_FOLDER_H_
