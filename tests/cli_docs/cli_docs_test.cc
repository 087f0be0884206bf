// The bash completion that tools/cli_docs writes from the command line, run
// as bash runs it: the script sourced, COMP_WORDS and COMP_CWORD set as bash
// splits what was typed (quotes and backslashes kept, "--format=csv" cut at
// its "="), then the completion function; each offered word is printed
// between bars, so that a name split at its blank shows.

#include "tools/cli_docs/cli_docs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

class CompletionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test_support::ScratchFolder("cli-docs");
    const cli::CommandLine command_line;
    folder_->Write("ktvcat.bash", cli_docs::BashCompletion(command_line.app()));
    mdbgen::DatabaseSpec description;
    description.tables.push_back({"OK_Language", {{"L_CODE", mdbgen::ColumnKind::kInteger}}, {}});
    description.tables.push_back({"OK_Song", {{"S_CODE", mdbgen::ColumnKind::kText}}, {}});
    description.tables.push_back({"Order Details", {{"ID", mdbgen::ColumnKind::kInteger}}, {}});
    fs::create_directory(folder_->path() / "work");
    fs::create_directory(folder_->path() / "home");
    fs::create_directory(folder_->path() / "home/ktv");
    for (const char* name : {"work/week 23.mdb", "work/歌库 第23周.mdb", "home/ktv/songs.mdb"}) {
      mdbgen::WriteDatabase(description, folder_->File(name));
    }
    folder_->Write("work/week 24.db", "");
  }
  static void TearDownTestSuite() { delete folder_; }

  // The words offered for `words` (bash syntax: the last is the one being
  // completed), in the folder "work", with HOME at "home" and the built
  // ktvcat first on PATH.
  static std::string Complete(const std::string& words) {
    const std::string script = "source ktvcat.bash; cd work; COMP_WORDS=(" + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _ktvcat; "
                               "printf '%s|' \"${COMPREPLY[@]}\"";
    const test_support::ProcessResult run = test_support::RunProcess(
        {.argv = {"/usr/bin/env", "-C", folder_->path().string(), "HOME=" + folder_->File("home"),
                  "PATH=" KTVCAT_BIN_DIR ":/usr/bin:/bin", "bash", "--norc", "-c", script}});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
  }
  static inline test_support::ScratchFolder* folder_ = nullptr;
};

TEST_F(CompletionTest, NamesWithBlanksCompleteAsOneWord) {
  const struct {
    const char* words;
    const char* offered;
  } cases[] = {
      {"ktvcat convert wee", "week 23.mdb|week 24.db|"},
      {"ktvcat convert 'week\\ 23'", "week 23.mdb|"},             // typed with a backslash
      {"ktvcat convert \"'week 2\"", "week 23.mdb|week 24.db|"},  // in single quotes
      {"ktvcat convert '\"歌库 第'", "歌库 第23周.mdb|"},         // in double quotes
      {"ktvcat convert 歌库", "歌库 第23周.mdb|"},
      {"ktvcat convert 'week 23.mdb' 'week\\ 24'", "week 24.db|"},
      {"ktvcat diff 'week\\ 24.db' ''", "week 23.mdb|week 24.db|歌库 第23周.mdb|"},
  };
  for (const auto& c : cases) EXPECT_EQ(Complete(c.words), c.offered) << c.words;
}

// export's TABLE: the tables of the SOURCE however it was typed, after
// options in both spellings.
TEST_F(CompletionTest, TablesFollowSourcesWithBlanksTildesAndOptionsWithEquals) {
  const struct {
    const char* words;
    const char* offered;
  } cases[] = {
      {"ktvcat export 'week\\ 23.mdb' ''", "OK_Language|OK_Song|Order Details|"},
      {"ktvcat export \"'歌库 第23周.mdb'\" OK_", "OK_Language|OK_Song|"},
      {"ktvcat export '~/ktv/songs.mdb' Or", "Order Details|"},
      {"ktvcat export '~/ktv/songs.mdb' 'Order\\ D'", "Order Details|"},
      {"ktvcat export --format csv 'week\\ 23.mdb' OK_L", "OK_Language|"},
      {"ktvcat export --format = csv 'week\\ 23.mdb' OK_L", "OK_Language|"},  // as bash splits it
      {"ktvcat export --format=csv 'week\\ 23.mdb' OK_L", "OK_Language|"},    // unsplit
      {"ktvcat export -o = out.csv --bom 'week\\ 23.mdb' OK_L", "OK_Language|"},
      {"ktvcat export 'nowhere.mdb' ''", "|"},
  };
  for (const auto& c : cases) EXPECT_EQ(Complete(c.words), c.offered) << c.words;
}

TEST_F(CompletionTest, ChoicesCommandsAndOptions) {
  const struct {
    const char* words;
    const char* offered;
  } cases[] = {
      {"ktvcat ''", "convert|inspect|export|check|diff|help|-h|--help|-V|--version|"},
      {"ktvcat ex", "export|"},
      {"ktvcat help c", "convert|check|"},
      {"ktvcat export a.mdb T --format ''", "csv|jsonl|xlsx|"},
      {"ktvcat export a.mdb T --format =", "csv|jsonl|xlsx|"},  // right after the "="
      {"ktvcat export a.mdb T --format = j", "jsonl|"},
      {"ktvcat export a.mdb T --format=x", "xlsx|"},
      {"ktvcat check --ba", "--baseline|"},
      {"ktvcat check --baseline = wee", "week 23.mdb|week 24.db|"},
      {"ktvcat convert --now ''", "|"},  // a free value: nothing
  };
  for (const auto& c : cases) EXPECT_EQ(Complete(c.words), c.offered) << c.words;
}

}  // namespace
}  // namespace ktvcat
