// Tests of scripts/fresh-machine that need neither root nor a network: it
// must fail at once, in one line naming the step and the host, when the mirror
// cannot be reached, and leave nothing behind; and refuse words it does not know.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat::test_support {
namespace {

namespace fs = std::filesystem;

constexpr char kScript[] = KTVCAT_SOURCE_DIR "/scripts/fresh-machine";

ProcessResult RunFreshMachine(const ScratchFolder& folder, const std::vector<std::string>& args) {
  ProcessOptions options{.argv = {"/usr/bin/env",
                                  // Port 1 on this machine: nothing listens there.
                                  "KTVCAT_FRESH_MACHINE_MIRROR=http://127.0.0.1:1/debian",
                                  "KTVCAT_FRESH_MACHINE_CACHE=" + folder.File("cache"),
                                  "KTVCAT_FRESH_MACHINE_WORK=" + folder.File("work"), kScript}};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.timeout = std::chrono::seconds(60);
  return RunProcess(options);
}

TEST(FreshMachineTest, UnreachableMirrorFailsInOneLineNamingStepAndHost) {
  ScratchFolder folder("fresh-machine");
  const ProcessResult run = RunFreshMachine(folder, {"--phases", "test"});
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.err.rfind("fresh-machine: debootstrap: cannot reach 127.0.0.1:1 ", 0), 0u)
      << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // Nothing was made: no root, no cache, no lock.
  EXPECT_FALSE(fs::exists(folder.File("cache")));
  EXPECT_TRUE(!fs::exists(folder.File("work")) || fs::is_empty(folder.File("work")));
}

TEST(FreshMachineTest, UnknownOptionsAndPhasesAreUsageErrors) {
  ScratchFolder folder("fresh-machine");
  const std::vector<std::string> cases[] = {{"--bogus"}, {"--phases", "test,deploy"}, {"--rev"}};
  for (const auto& args : cases) {
    const ProcessResult run = RunFreshMachine(folder, args);
    ASSERT_TRUE(run.exited) << args[0];
    EXPECT_EQ(run.exit_status, 2) << args[0] << ": " << run.err;
    EXPECT_NE(run.err.find("Usage: scripts/fresh-machine"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace ktvcat::test_support
