// diff's private folders: each names its run, and only the folders of runs
// that have ended go.

#include "conversion/diff/run_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

// A process that has ended and been reaped, as a marker would name it.
RunFolderOwner AnEndedProcess() {
  // The child only waits, so that its entry under /proc can still be read. It leaves with _exit,
  // which skips the exit handlers inherited from the test program.
  const pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Killed only after its start time was read, because the entry under /proc disappears once the
  // child is reaped.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The start time is field 22, the 20th after the command name.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  // The text starts after the last parenthesis, since the command name may itself hold blanks or
  // parentheses. The first word is then field 3, and the 20th is field 22.
  std::string word;
  for (int i = 0; i < 20; ++i) fields >> word;
  const std::optional<RunFolderOwner> self = ThisProcess();
  // The boot is the current one, so only the end of the process makes this owner a past one.
  return RunFolderOwner{.pid = child, .start_ticks = std::stoull(word), .boot_id = self->boot_id};
}

// A folder under `base` named `name`, with a marker holding `marker` (none when empty).
fs::path FolderWithMarker(const fs::path& base, const std::string& name,
                          const std::string& marker) {
  const fs::path folder = base / name;
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms::owner_all);
  if (!marker.empty()) std::ofstream(folder / "owner") << marker;
  // A file besides the marker shows whether a folder is removed with its contents or left
  // untouched.
  std::ofstream(folder / "catalogue.db") << "SQLite format 3";
  return folder;
}

TEST(RunFolderTest, AFolderNamesItsRunAndGoesWithIt) {
  const ScratchFolder base;
  fs::path path;
  {
    const RunFolder folder(base.path());
    path = folder.path();
    EXPECT_TRUE(IsRunFolderName(path.filename().native())) << path;
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the permission bits are compared: the owner may do everything, and group and others
    // nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ifstream marker(path / "owner");
    const std::string text((std::istreambuf_iterator<char>(marker)), {});
    const std::optional<RunFolderOwner> owner = ParseMarker(text);
    ASSERT_TRUE(owner) << text;
    EXPECT_EQ(owner->pid, getpid());
    EXPECT_TRUE(StillRuns(*owner));
    // The folder must go even when it holds a file that RunFolder did not write itself.
    std::ofstream(path / "catalogue.db") << "x";
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(RunFolderTest, OnlyFoldersOfEndedRunsOfThisUserAreRemoved) {
  const ScratchFolder base;
  const RunFolderOwner ended = AnEndedProcess();
  RunFolderOwner reused = *ThisProcess();  // this pid, but another start: a pid used again
  reused.start_ticks += 1;
  // Start times are counted from boot, so the same pid and start can occur again after a restart.
  // The boot id tells the two apart.
  RunFolderOwner earlier_boot = *ThisProcess();
  earlier_boot.boot_id = "00000000-0000-0000-0000-000000000000";
  // Held until the end of the test, so its owner is still running during the removal.
  const RunFolder alive(base.path());

  const fs::path of_ended = FolderWithMarker(base.path(), "ktvcat-diff-Ended1", MarkerText(ended));
  const fs::path of_reused =
      FolderWithMarker(base.path(), "ktvcat-diff-Reused", MarkerText(reused));
  const fs::path of_earlier_boot =
      FolderWithMarker(base.path(), "ktvcat-diff-Booted", MarkerText(earlier_boot));
  const fs::path without_marker = FolderWithMarker(base.path(), "ktvcat-diff-NoMark", "");
  const fs::path bad_marker = FolderWithMarker(base.path(), "ktvcat-diff-BadMrk", "hello\n");
  // This name and the next carry the marker of an ended run, so the name alone must save them: one
  // has a different prefix, the other seven characters after it instead of six.
  const fs::path other_name =
      FolderWithMarker(base.path(), "ktvcat-diffs-Ended", MarkerText(ended));
  const fs::path long_name =
      FolderWithMarker(base.path(), "ktvcat-diff-Ended12", MarkerText(ended));
  // A link of the pattern to a folder of an ended run: neither it nor what it names goes.
  const fs::path elsewhere = FolderWithMarker(base.path(), "elsewhere", MarkerText(ended));
  fs::create_directory_symlink(elsewhere, base.path() / "ktvcat-diff-Linked");
  fs::path of_other_user;
  // Giving a folder to another user takes root's rights, so this case is left out for ordinary
  // users.
  if (test_support::RunningAsRoot()) {
    of_other_user = FolderWithMarker(base.path(), "ktvcat-diff-Others", MarkerText(ended));
    ASSERT_EQ(chown(of_other_user.c_str(), test_support::kNobody, test_support::kNoGroup), 0);
  }

  // The three are the ended process, the reused pid and the earlier boot.
  EXPECT_EQ(RemoveFoldersOfEndedRuns(base.path()), 3);
  EXPECT_FALSE(fs::exists(of_ended));
  EXPECT_FALSE(fs::exists(of_reused));
  EXPECT_FALSE(fs::exists(of_earlier_boot));
  for (const fs::path& kept : {fs::path(alive.path()), without_marker, bad_marker, other_name,
                               long_name, elsewhere, base.path() / "ktvcat-diff-Linked"}) {
    // Asks about the link itself. Following it would only tell whether its target is still there.
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept << " was removed";
  }
  // Had the link been followed, the folder might remain but its contents would be gone.
  EXPECT_TRUE(fs::exists(elsewhere / "catalogue.db"));
  if (!of_other_user.empty()) {
    EXPECT_TRUE(fs::exists(of_other_user / "catalogue.db"));
  }
}

TEST(RunFolderTest, MarkersThatAreNotOnesAreNotRead) {
  EXPECT_FALSE(ParseMarker(""));
  // The refused markers are, in turn, empty, without start and boot id, with a negative pid, and
  // with another first word.
  EXPECT_FALSE(ParseMarker("ktvcat-diff 12"));
  EXPECT_FALSE(ParseMarker("ktvcat-diff -3 5 boot"));
  EXPECT_FALSE(ParseMarker("other 12 5 boot"));
  const std::optional<RunFolderOwner> owner = ParseMarker("ktvcat-diff 12 34 abc\n");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->pid, 12);
  EXPECT_EQ(owner->start_ticks, 34u);
  EXPECT_EQ(owner->boot_id, "abc");
  // Six letters or digits must follow the prefix. The first name has three, and the second has six
  // characters but one is a dot.
  EXPECT_FALSE(IsRunFolderName("ktvcat-diff-abc"));
  EXPECT_FALSE(IsRunFolderName("ktvcat-diff-abc.ef"));
  EXPECT_TRUE(IsRunFolderName("ktvcat-diff-a1B2c3"));
}

}  // namespace
}  // namespace ktvcat
