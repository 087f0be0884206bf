// The window's default start checks on a folder its user may read but not
// write (permission bits, and "nobody" when the test runs as root).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/run_control.h"
#include "app/core/window_texts.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat::app::core {
namespace {

// A catalogue in a folder its user may read but not write (as "nobody" when
// the test runs as root, whom permissions do not bind).
TEST(DefaultStartChecksTest, AReadOnlyFolderIsNoLockedFile) {
  const test_support::ScratchFolder dir("run-control");
  const std::string catalogue = dir.Write("catalogue.db", std::string("SQLite format 3\0x", 17));
  std::filesystem::permissions(
      dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
  if (!test_support::RunningAsRoot()) {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
  }
  const std::string refusal = test_support::RunUnprivileged([&] {
    const StartChecks checks = DefaultStartChecks();
    if (checks.target_folder_is_writable(catalogue)) return std::string("writable");
    RunControl control;
    return control.Start(1, catalogue, dir.File("Song.mdb"), checks).refusal;
  });
  EXPECT_EQ(refusal, kFolderNotWritableMessage);
}

}  // namespace
}  // namespace ktvcat::app::core
