// The conventions every ktvcat command shares: help and version, usage errors
// that start with "ktvcat:" and end with a pointer to --help, and an unknown
// command that names the closest known one.

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "process_runner.h"

namespace ktvcat::cli {
namespace {

using test_support::ProcessResult;
using test_support::RunKtvcat;

// Each misspelling has to lie nearer to its own command than to any other name. Swapped letters
// such as "inspcet" cost two single-letter edits, or one where a swap counts as an edit, and
// "inspect" is the nearest either way.
TEST(ClosestNameTest, NearestByEditDistanceIgnoringCase) {
  const std::vector<std::string> names = {"convert", "inspect", "export", "check", "diff", "help"};
  EXPECT_EQ(ClosestName("conver", names), "convert");
  EXPECT_EQ(ClosestName("CONVERT", names), "convert");
  EXPECT_EQ(ClosestName("inspcet", names), "inspect");
  EXPECT_EQ(ClosestName("exprot", names), "export");
  EXPECT_EQ(ClosestName("hlep", names), "help");
}

TEST(CommandLineTest, EveryCommandIsInTheModel) {
  CommandLine command_line;
  std::vector<std::string> names;
  // An empty filter makes CLI11 return all declared subcommands; the overload without arguments
  // returns only those that were parsed, and nothing is parsed here. Names are compared as an
  // ordered vector, so a command that is added or moved must be changed here too.
  for (const CLI::App* command : command_line.app().get_subcommands({})) {
    names.push_back(command->get_name());
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"convert", "inspect", "export", "check", "diff", "help"}));
}

TEST(CommandLineTest, HelpAndVersionGoToStdoutWithStatusZero) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  // KTVCAT_VERSION has to be a string literal, since it is joined to its neighbours at compile
  // time. The pairs show that "help export" and "export --help" open with the same text.
  const Case cases[] = {
      {{"-V"}, "ktvcat " KTVCAT_VERSION "\n"},
      {{"--version"}, "ktvcat " KTVCAT_VERSION "\n"},
      {{"help"}, "ktvcat: rebuilds"},
      {{"--help"}, "ktvcat: rebuilds"},
      {{"help", "export"}, "Print the rows of an Access table"},
      {{"export", "--help"}, "Print the rows of an Access table"},
      {{"help", "convert"}, "Rebuild a SQLite catalogue"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunKtvcat(c.args);
    EXPECT_EQ(run.exit_status, 0) << c.args[0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the help text is free to change.
    EXPECT_EQ(run.out.rfind(c.starts, 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_NE(RunKtvcat({"help", "export"}).out.find("Usage: ktvcat export [OPTIONS]"),
            std::string::npos);
}

TEST(CommandLineTest, UsageErrorsSayWhatAndPointToHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // the whole of stderr
  };
  // An argument with an Access extension, in any letter case, becomes the source of the suggested
  // command wherever it stood, and TARGET.db fills in for a target that was not given. Names are
  // quoted for a shell: it's.accdb becomes 'it'\''s.accdb'. A lone song.db falls through to the
  // nearest name: "convert" shares its second and third letters, so five substitutions are enough.
  const Case cases[] = {
      {{"conver", "a.mdb", "b.db"},
       "ktvcat: unknown command \"conver\"; did you mean \"convert\"?\n"
       "Run \"ktvcat --help\" for usage.\n"},
      {{"a.mdb", "a.db"},
       "ktvcat: unknown command \"a.mdb\"; to convert an Access file, run: ktvcat convert "
       "a.mdb a.db\nRun \"ktvcat --help\" for usage.\n"},
      {{"song.db", "第23周 歌库.MDB"},
       "ktvcat: unknown command \"song.db\"; to convert an Access file, run: ktvcat convert "
       "'第23周 歌库.MDB' song.db\nRun \"ktvcat --help\" for usage.\n"},
      {{"it's.accdb"},
       "ktvcat: unknown command \"it's.accdb\"; to convert an Access file, run: ktvcat convert "
       "'it'\\''s.accdb' TARGET.db\nRun \"ktvcat --help\" for usage.\n"},
      {{"song.db", "other.db"},
       "ktvcat: unknown command \"song.db\"; to compare two catalogues, run: ktvcat diff "
       "song.db other.db\nRun \"ktvcat --help\" for usage.\n"},
      {{"song.db"},
       "ktvcat: unknown command \"song.db\"; did you mean \"convert\"?\n"
       "Run \"ktvcat --help\" for usage.\n"},
      {{"help", "exprot"},
       "ktvcat: unknown command \"exprot\"; did you mean \"export\"?\n"
       "Run \"ktvcat --help\" for usage.\n"},
      {{}, "ktvcat: A subcommand is required\nRun \"ktvcat --help\" for usage.\n"},
      {{"convert", "a.mdb"},
       "ktvcat: TARGET is required\nRun \"ktvcat convert --help\" for usage.\n"},
      {{"export", "a.mdb", "T", "--bogus"},
       "ktvcat: The following argument was not expected: --bogus\n"
       "Run \"ktvcat export --help\" for usage.\n"},
      {{"export", "a.mdb", "T", "--bom", "--format", "jsonl"},
       "ktvcat: --bom: a byte-order mark is for CSV only, not for JSON Lines\n"
       "Run \"ktvcat export --help\" for usage.\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult run = RunKtvcat(c.args);
    // Status 2 marks a usage error, apart from the 1 of a command that started and failed. The
    // message is compared whole, so a changed word or an extra line fails.
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace ktvcat::cli
