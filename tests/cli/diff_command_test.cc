// `ktvcat diff` end to end: the built binary on catalogues that differ in
// known ways, SQLite files and Access sources alike.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"
#include "support/catalogue_fixture.h"

namespace ktvcat {
namespace {

using test_support::ProcessResult;
using test_support::RunKtvcat;
using test_support::ScratchFolder;

namespace fs = std::filesystem;

// The clock given to both convert and diff. The new-song flag depends on the current time, so a
// fixed one keeps the results the same on whatever day the tests run, and two conversions at this
// time agree on the flag.
constexpr char kNow[] = "2026-12-15T12:00:00";

// Gives each test its own folder with three files: old.mdb, a clean catalogue of songs A001 to
// A005; new.mdb, the same with A002 edited, A005 removed and A006 added; and old.db, converted
// from old.mdb at kNow. The tests diff pairs of these, so the counts they expect (1 added, 1
// removed, 1 changed) come from the edits in SetUp, and changing an edit means changing those
// counts.
class DiffCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_source_ = folder_.File("old.mdb");
    new_source_ = folder_.File("new.mdb");
    old_catalogue_ = folder_.File("old.db");
    mdbgen::WriteDatabase(test_support::CleanCatalogue(), old_source_);
    mdbgen::DatabaseSpec changed = test_support::CleanCatalogue();
    // Rows are addressed from 0, so row 1 is A002. Both edits hit the same song, which must count
    // as one changed song with two changed columns.
    test_support::Set(changed, "ok_song", 1, "S_NAME", "Bravo II");  // A002 renamed
    test_support::Set(changed, "ok_song", 1, "s_count", 45);         // and played more
    // Index 4 is the fifth and last row, A005. The iterator has to come from the same vector that
    // erases it, which is why the table is looked up twice in one expression.
    test_support::Table(changed, "ok_song")
        .rows.erase(test_support::Table(changed, "ok_song").rows.begin() + 4);  // A005 removed
    test_support::Table(changed, "ok_song")
        .rows.push_back(test_support::SongRow("A006", "Foxtrot", "0003", 1));
    mdbgen::WriteDatabase(changed, new_source_);
    const ProcessResult convert =
        RunKtvcat({"convert", "--quiet", "--now", kNow, old_source_, old_catalogue_});
    // A fatal failure in SetUp keeps the test body from running, so no test compares against a
    // catalogue that was never built.
    ASSERT_EQ(convert.exit_status, 0) << convert.err;
  }

  ScratchFolder folder_;
  std::string old_source_;
  std::string new_source_;
  std::string old_catalogue_;
};

// Compares a finished SQLite catalogue with the Access file it came from. Diff has to convert the
// Access side first, and with the same --now as in SetUp the result has the same flags, so nothing
// differs.
TEST_F(DiffCommandTest, ACatalogueEqualsTheSourceItWasBuiltFrom) {
  const ProcessResult run = RunKtvcat({"diff", "--now", kNow, old_catalogue_, old_source_});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "equal\n") << "equal catalogues take one line";
  EXPECT_EQ(run.err, "") << "no progress without a terminal unless asked";
  // The Access side is converted first, with convert's progress lines.
  const ProcessResult lines =
      RunKtvcat({"diff", "--progress", "--now", kNow, old_catalogue_, old_source_});
  EXPECT_EQ(lines.exit_status, 0) << lines.err;
  // The progress goes to stderr, which leaves stdout to the result alone.
  EXPECT_NE(lines.err.find("converting " + old_source_ + "\nOK_LANGUAGE: 2 rows\n"),
            std::string::npos)
      << lines.err;
}

TEST_F(DiffCommandTest, ListsWhatChangedAndExitsOne) {
  const ProcessResult run = RunKtvcat({"diff", "--now", kNow, old_catalogue_, new_source_});
  // The status carries the answer: 0 for equal, 1 for different and 2 when no comparison could be
  // made.
  EXPECT_EQ(run.exit_status, 1) << run.err;
  // Added songs come first, then removed, then changed ones. A changed song is labelled with its
  // new name, its columns are joined by semicolons, and texts are quoted while numbers are not.
  EXPECT_NE(run.out.find("songs (Ok_Song by S_Code): 1 added, 1 removed, 1 changed\n"
                         "  + A006 \"Foxtrot\"\n"
                         "  - A005 \"Echo\"\n"
                         "  ~ A002 \"Bravo II\": S_NAME \"Bravo\" -> \"Bravo II\"; S_COUNT 40 -> "
                         "45\n"),
            std::string::npos)
      << run.out;
  // Only songs that enter or leave the list are counted. A006 takes rank 5, which A005 held
  // before; A002, though played more, is in the list on both sides and so is not named.
  EXPECT_NE(run.out.find("hot list (first 100 of Ok_Song_Hot): 1 entered, 1 left\n"
                         "  + A006 \"Foxtrot\" at 5\n"
                         "  - A005 \"Echo\" (was 5)\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("summary: songs 1 added, 1 removed, 1 changed; singers 0 added"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("hot list 1 entered, 1 left: different\n"), std::string::npos) << run.out;
}

// The same source converted on another day differs in S_IFNEW alone: the
// flag follows the clock, so it is counted apart unless --flags asks for it.
TEST_F(DiffCommandTest, NewSongFlagIsCountedApartUnlessFlagsAsksForIt) {
  // The songs were entered on 2026-01-02: new on 2026-01-10, no longer on kNow.
  const std::vector<std::string> days_later = {"--now", "2026-01-10T12:00:00", old_catalogue_,
                                               old_source_};
  // Takes the options by value so that it can build the whole command in them: "diff" in front,
  // then the options, then the clock and the two files. Each call thus differs in its options
  // alone.
  auto diff = [&](std::vector<std::string> options) {
    options.insert(options.begin(), "diff");
    options.insert(options.end(), days_later.begin(), days_later.end());
    return RunKtvcat(options);
  };
  // The finished catalogue keeps the flags it got at kNow, "0" for each song. The clock given here
  // only affects the conversion of the source, where all five become "1".
  const ProcessResult apart = diff({});
  EXPECT_EQ(apart.exit_status, 0) << apart.err;
  EXPECT_EQ(apart.out, "equal (the new-song flag changed for 5 songs; --flags lists them)\n");

  const ProcessResult counted = diff({"--flags"});
  // The differences are the same as before, but with --flags they count as changes, so the status
  // turns from 0 to 1.
  EXPECT_EQ(counted.exit_status, 1) << counted.err;
  EXPECT_NE(counted.out.find("songs (Ok_Song by S_Code): 0 added, 0 removed, 5 changed\n"
                             "  ~ A001 \"Alpha\": S_IFNEW \"0\" -> \"1\"\n"),
            std::string::npos)
      << counted.out;

  const ProcessResult json = diff({"--json"});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  const nlohmann::json parsed = nlohmann::json::parse(json.out);
  // The JSON follows the same rule as the text: equal is true and changed is 0, while the five
  // flags have a count of their own.
  EXPECT_EQ(parsed["equal"], true);
  EXPECT_EQ(parsed["summary"]["Ok_Song"]["changed"], 0);
  EXPECT_EQ(parsed["summary"]["Ok_Song"]["new_song_flag_changed"], 5);
}

// A real edit with flags that changed too: the edit is listed, the flags counted.
TEST_F(DiffCommandTest, StatPrintsTheCountsAndQuietNothing) {
  // The new source is converted at the earlier date, so real edits and changed flags come together
  // in one comparison.
  const std::vector<std::string> sides = {"--now", "2026-01-10T12:00:00", old_catalogue_,
                                          new_source_};
  std::vector<std::string> stat = {"diff", "--stat"};
  stat.insert(stat.end(), sides.begin(), sides.end());
  const ProcessResult counts = RunKtvcat(stat);
  EXPECT_EQ(counts.exit_status, 1) << counts.err;
  // The whole output, so --stat may print no song lines and no summary, and must list the tables
  // without changes too. The flag changed for 4: of the five old songs A005 is gone, which leaves
  // A001 to A004. A002 counts here as well as among the changed, and A006 has no old flag to
  // differ from.
  EXPECT_EQ(counts.out,
            "songs (Ok_Song by S_Code): 1 added, 1 removed, 1 changed (and the new-song flag of "
            "4)\n"
            "singers (OK_SONGER by SR_NUM): 0 added, 0 removed, 0 changed\n"
            "languages (OK_LANGUAGE by L_CODE): 0 added, 0 removed, 0 changed\n"
            "singer types (OK_SONGERTYPE by SRT_CODE): 0 added, 0 removed, 0 changed\n"
            "song types (OK_SONGTYPE by ST_CODE): 0 added, 0 removed, 0 changed\n"
            "hot list (first 100 of Ok_Song_Hot): 1 entered, 1 left\n");

  // Both spellings must behave alike. With nothing on stdout or stderr, the exit status is the
  // only answer a caller gets.
  for (const char* quiet : {"--quiet", "-q"}) {
    std::vector<std::string> arguments = {"diff", quiet};
    arguments.insert(arguments.end(), sides.begin(), sides.end());
    const ProcessResult different = RunKtvcat(arguments);
    EXPECT_EQ(different.exit_status, 1) << different.err;
    EXPECT_EQ(different.out, "");
    EXPECT_EQ(different.err, "") << "no progress either";
  }
  // One finished catalogue on both sides: nothing has to be converted, so no --now is needed.
  const ProcessResult equal = RunKtvcat({"diff", "--quiet", old_catalogue_, old_catalogue_});
  EXPECT_EQ(equal.exit_status, 0) << equal.err;
  EXPECT_EQ(equal.out + equal.err, "");
  // The files are equal, so the 2 can only come from the options being refused.
  EXPECT_EQ(RunKtvcat({"diff", "--quiet", "--stat", old_catalogue_, old_catalogue_}).exit_status, 2)
      << "--quiet and --stat exclude each other";
}

TEST_F(DiffCommandTest, JsonNamesTheChangedColumnsWithTypedValues) {
  // Both sides are Access files here, converted with one clock, so new_song_flag_changed must be 0
  // in the summary below.
  const ProcessResult run = RunKtvcat({"diff", "--json", "--now", kNow, old_source_, new_source_});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const nlohmann::json diff = nlohmann::json::parse(run.out);
  EXPECT_EQ(diff["old"], old_source_);
  EXPECT_EQ(diff["equal"], false);
  // All five tables are listed although only the songs differ. Songs come first, which is what
  // index 0 below relies on.
  ASSERT_EQ(diff["tables"].size(), 5u);
  const nlohmann::json& songs = diff["tables"][0];
  EXPECT_EQ(songs["table"], "Ok_Song");
  EXPECT_EQ(songs["key"], "S_Code");
  // Comparing the whole array also shows that nothing else was added. The outer parentheses keep
  // the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(songs["added"], (nlohmann::json::array({{{"code", "A006"}, {"name", "Foxtrot"}}})));
  // The counts must be JSON numbers: the string "40" would not equal 40. The explicit array()
  // keeps the list of columns an array, whatever its entries look like.
  EXPECT_EQ(songs["changed"][0]["columns"],
            (nlohmann::json::array({{{"column", "S_NAME"}, {"old", "Bravo"}, {"new", "Bravo II"}},
                                    {{"column", "S_COUNT"}, {"old", 40}, {"new", 45}}})));
  EXPECT_EQ(diff["hot_list"]["entered"][0],
            (nlohmann::json{{"code", "A006"}, {"name", "Foxtrot"}, {"rank", 5}}));
  EXPECT_EQ(
      diff["summary"]["Ok_Song"],
      (nlohmann::json{{"added", 1}, {"removed", 1}, {"changed", 1}, {"new_song_flag_changed", 0}}));
  EXPECT_EQ(diff["summary"]["hot_list"], (nlohmann::json{{"entered", 1}, {"left", 1}}));
}

// A song renamed to a name with an escape sequence and a line break: each
// line that names it writes them out (no forged line, nothing for the
// terminal); the JSON keeps the name exact.
TEST_F(DiffCommandTest, NamesWithControlCharactersAreEscapedInTheText) {
  // Written raw, the escape sequence would recolour the terminal, and the break would put
  // "summary: forged" at the start of a line, where a reader or a script expects the real summary.
  const std::string evil_name = "Evil\x1b[31m\nsummary: forged";
  mdbgen::DatabaseSpec renamed = test_support::CleanCatalogue();
  test_support::Set(renamed, "ok_song", 1, "S_NAME", evil_name);  // A002
  test_support::Set(renamed, "ok_song", 1, "s_count", 99);        // first in the hot list
  const std::string source = folder_.File("evil.mdb");
  mdbgen::WriteDatabase(renamed, source);

  const ProcessResult run = RunKtvcat({"diff", "--now", kNow, old_catalogue_, source});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "a raw escape reached stdout";
  EXPECT_EQ(run.out.find("\nsummary: forged"), std::string::npos) << "a forged line: " << run.out;
  // The name as the text must show it: in quotes, with \x1b and \n as plain characters, all on one
  // line.
  const std::string shown = "\"Evil\\x1b[31m\\nsummary: forged\"";
  // The name appears twice in this line, as the song's label and as the new value of S_NAME, and
  // has to be escaped in both places.
  EXPECT_NE(
      run.out.find("  ~ A002 " + shown + ": S_NAME \"Bravo\" -> " + shown + "; S_COUNT 40 -> 99\n"),
      std::string::npos)
      << run.out;

  const ProcessResult json = RunKtvcat({"diff", "--json", "--now", kNow, old_catalogue_, source});
  EXPECT_EQ(json.exit_status, 1) << json.err;
  const nlohmann::json diff = nlohmann::json::parse(json.out);
  // Parsing undoes JSON's own escapes, so the name has to come back byte for byte, in the label as
  // well as in the changed column.
  EXPECT_EQ(diff["tables"][0]["changed"][0]["name"], evil_name);
  EXPECT_EQ(diff["tables"][0]["changed"][0]["columns"][0]["new"], evil_name);
}

// Paths that are not UTF-8 (the bytes 0xFF and 0xFE): each byte is written as
// \xHH in the progress lines and in valid JSON, and the status is the
// comparison's own.
TEST_F(DiffCommandTest, PathsThatAreNotUtf8GiveValidJsonAndTheComparisonsStatus) {
  const std::string old_copy = folder_.File("old\xff.db");
  const std::string new_copy = folder_.File("new\xfe.mdb");
  // Copies of the fixture's files, so the contents and the expected status stay those of the other
  // tests and only the names are new.
  fs::copy_file(old_catalogue_, old_copy);
  fs::copy_file(new_source_, new_copy);

  const ProcessResult run =
      RunKtvcat({"diff", "--json", "--progress", "--now", kNow, old_copy, new_copy});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  // Progress was asked for together with JSON. That stdout still parses shows that the progress
  // lines stay out of it.
  const nlohmann::json diff = nlohmann::json::parse(run.out);
  EXPECT_EQ(diff["old"], folder_.File("old\\xff.db"));
  EXPECT_EQ(diff["new"], folder_.File("new\\xfe.mdb"));
  EXPECT_EQ(diff["equal"], false);
  EXPECT_NE(run.err.find("converting " + folder_.File("new\\xfe.mdb") + "\n"), std::string::npos)
      << run.err;

  // The same awkward path on both sides must still give 0, so the name alone never turns an equal
  // result into a different one or an error.
  const ProcessResult same = RunKtvcat({"diff", "--json", old_copy, old_copy});
  EXPECT_EQ(same.exit_status, 0) << same.err;
  EXPECT_EQ(nlohmann::json::parse(same.out)["equal"], true);
}

// Three ways to fail: a file that does not exist, a file that is no catalogue, and a missing
// argument. Each must give 2, because a script would take 1 for "the catalogues differ".
TEST_F(DiffCommandTest, FilesThatCannotBeComparedExitTwo) {
  const ProcessResult missing = RunKtvcat({"diff", old_catalogue_, folder_.File("none.db")});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.err.find("ktvcat: cannot read " + folder_.File("none.db") + ": no such file"),
            std::string::npos)
      << missing.err;
  // The stream written below is a temporary that closes at the end of its statement, so the text
  // is complete on disk before the binary opens the file.
  const std::string text = folder_.File("notes.txt");
  { std::ofstream(text) << "not a catalogue"; }
  const ProcessResult foreign = RunKtvcat({"diff", old_catalogue_, text});
  EXPECT_EQ(foreign.exit_status, 2);
  // Only the program's prefix is required here, not the wording of the reason.
  EXPECT_NE(foreign.err.find("ktvcat: "), std::string::npos) << foreign.err;
  EXPECT_EQ(RunKtvcat({"diff", old_catalogue_}).exit_status, 2);
}

}  // namespace
}  // namespace ktvcat
