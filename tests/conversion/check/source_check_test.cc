/*
 * Plants faults in a small generated Access catalogue, runs CheckSource on it and compares the
 * problems it reports with the expected ones. These tests alter the spec from CleanCatalogue,
 * write it into a ScratchFolder and check the file with the clock fixed at FixtureNow. The table
 * of planted cases also converts each file, so the check's verdict is held against what
 * RunConversion really does. The remaining tests cover a file that is no database, the progress
 * counters, cancelling, and a source that changes during the check.
 */
#include "conversion/check/source_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/run_conversion.h"
#include "scratch_folder.h"
#include "support/catalogue_fixture.h"

namespace ktvcat {
namespace {

using mdbgen::ColumnKind;
using mdbgen::DatabaseSpec;
using test_support::CleanCatalogue;
using test_support::FixtureNow;
using test_support::ScratchFolder;
using test_support::Set;

// A problem as "kind table row column value", which is what a case expects.
std::string Line(const Problem& problem) {
  // An empty column or value still leaves its separating space, so a problem of a whole table ends
  // in two spaces, as in "missing_table ok_songtype 0  ". The detail is left out; tests that care
  // about it read it directly.
  std::ostringstream line;
  line << InfoOf(problem.kind).id << " " << problem.table << " " << problem.row << " "
       << problem.column << " " << problem.value;
  return line.str();
}

std::vector<std::string> Lines(const CheckReport& report) {
  std::vector<std::string> lines;
  for (const Problem& problem : report.problems) lines.push_back(Line(problem));
  return lines;
}

CheckReport Check(const std::string& path) {
  CheckOptions options;
  options.source_path = path;
  // A fixed time keeps the future-date cases independent of the day the tests run.
  options.now = FixtureNow();
  return CheckSource(options);
}

// Whether the conversion succeeds on the source, as the check predicts it.
bool Converts(const std::string& source, const std::string& target) {
  ConversionOptions options;
  options.source_path = source;
  options.target_path = target;
  // Without this the conversion would use its default pause, which only slows the tests.
  options.song_row_pause = std::chrono::milliseconds(0);
  // The conversion takes the clock as a function, whereas CheckOptions takes a time already read.
  options.now = FixtureNow;
  try {
    RunConversion(options);
    return true;
  } catch (const ConversionError&) {
    // Only a ConversionError counts as "does not convert"; another exception escapes and fails the
    // test.
    return false;
  }
}

// The shape of table `name` of the catalogue.
mdbgen::TableShape& ShapeOf(DatabaseSpec& catalogue, const std::string& name) {
  // Returns a reference into the catalogue, so a caller can change the shape in place before the
  // file is written. An unknown name throws, so a misspelt table can't leave the catalogue
  // silently unchanged.
  for (mdbgen::TableSpec& table : catalogue.tables) {
    if (table.name == name) return table.shape;
  }
  throw std::runtime_error("no table " + name);
}

struct PlantedCase {
  const char* name;
  std::function<void(DatabaseSpec&)> plant;
  std::vector<std::string> expected;  // the report's problems, in order
};

// Set counts rows from 0 but the report counts from 1, so a change to row 3 is expected at row 4;
// row 0 in a report stands for the whole table. One change can have several effects: giving the
// third singer the code 0001 makes a duplicate and also leaves 0003 without an owner, so song row
// 4 is reported as well.
const PlantedCase kCases[] = {
    {"Clean", [](DatabaseSpec&) {}, {}},
    {"DuplicateSongCode",
     [](DatabaseSpec& c) { Set(c, "ok_song", 3, "S_Code", "A001"); },
     {"duplicate_code ok_song 1 S_Code A001", "duplicate_code ok_song 4 S_Code A001"}},
    {"DuplicateOfAnUnusedSongIsNoProblem",
     [](DatabaseSpec& c) { Set(c, "ok_song", 5, "S_Code", "A001"); },
     {}},
    {"DuplicateLanguageCode",
     [](DatabaseSpec& c) { Set(c, "OK_Language", 1, "l_code", 1); },
     {"duplicate_code OK_Language 1 l_code 1", "duplicate_code OK_Language 2 l_code 1"}},
    {"TextCodesThatTheTargetStoresAsOneNumberCollide",
     [](DatabaseSpec& c) {
       test_support::Retype(c, "OK_Language", "l_code", ColumnKind::kText, "1");
       // "1" and "01" differ as text but are the same number, so the comparison has to be made on
       // the value the target will store.
       Set(c, "OK_Language", 1, "l_code", "01");
     },
     {"duplicate_code OK_Language 1 l_code 1", "duplicate_code OK_Language 2 l_code 01"}},
    {"DuplicateShownSingerCode",
     [](DatabaseSpec& c) { Set(c, "OK_Songer", 2, "SR_NUM", "0001"); },
     {"unknown_singer ok_song 4 sr_num 0003", "duplicate_lookup_code OK_Songer 1 SR_NUM 0001",
      "duplicate_lookup_code OK_Songer 3 SR_NUM 0001"}},
    {"UnknownSinger",
     [](DatabaseSpec& c) { Set(c, "ok_song", 1, "sr_num2", "0099"); },
     {"unknown_singer ok_song 2 sr_num2 0099"}},
    {"HiddenSinger",
     [](DatabaseSpec& c) { Set(c, "ok_song", 2, "sr_num", "0004"); },
     {"hidden_singer ok_song 3 sr_num 0004"}},
    {"UnknownLanguage",
     [](DatabaseSpec& c) { Set(c, "ok_song", 0, "L_code", 7); },
     {"unknown_language ok_song 1 L_code 7"}},
    {"UnknownSongType",
     [](DatabaseSpec& c) { Set(c, "ok_song", 4, "st_code", 9); },
     {"unknown_song_type ok_song 5 st_code 9"}},
    {"EmptyAndMissingSongCodes",
     [](DatabaseSpec& c) {
       // An empty text and a null are both reported as an empty song code, with an empty value.
       Set(c, "ok_song", 1, "S_Code", "");
       Set(c, "ok_song", 2, "S_Code", nullptr);
     },
     {"empty_song_code ok_song 2 S_Code ", "empty_song_code ok_song 3 S_Code "}},
    {"EmptySongName",
     [](DatabaseSpec& c) { Set(c, "ok_song", 3, "S_NAME", ""); },
     {"empty_song_name ok_song 4 S_NAME "}},
    {"InputDateInTheFuture",
     [](DatabaseSpec& c) { Set(c, "ok_song", 0, "s_inputdate", "2026-12-15T12:00:01"); },
     {"future_input_date ok_song 1 s_inputdate 2026-12-15T12:00:01"}},
    {"MissingTable",
     [](DatabaseSpec& c) { c.tables.erase(c.tables.begin() + 3); },  // ok_songtype
     {"missing_table ok_songtype 0  "}},
    {"MissingColumn",
     [](DatabaseSpec& c) { test_support::DropColumn(c, "ok_song", "sr_num2"); },
     {"missing_column ok_song 0 sr_num2 "}},
    {"UsedFlagStoredAsText",
     [](DatabaseSpec& c) {
       test_support::Retype(c, "ok_song", "s_ifused", ColumnKind::kText, "1");
     },
     {"unusable_column_type ok_song 0 s_ifused "}},
    {"SingerOrderStoredAsOleObject",
     [](DatabaseSpec& c) {
       test_support::Retype(c, "OK_Songer", "SR_ORDER", ColumnKind::kOle, "");
     },
     {"unusable_column_type OK_Songer 0 SR_ORDER OLE Object"}},
    // A stale row count is a warning; the conversion reads every row.
    {"StaleRowCountOfTheSongs",
     [](DatabaseSpec& c) { ShapeOf(c, "ok_song").recorded_rows = 99; },
     {"stale_row_count ok_song 0  99"}},
    {"StaleRowCountsOfALookupTableAndTheSongs",
     [](DatabaseSpec& c) {
       ShapeOf(c, "OK_Songer").recorded_rows = 0;
       ShapeOf(c, "ok_song").recorded_rows = 1;
     },
     {"stale_row_count OK_Songer 0  0", "stale_row_count ok_song 0  1"}},
    {"InputDateThatIsNotANumber",
     [](DatabaseSpec& c) {
       // Text that holds a number, such as "46000", is still accepted as a date, so only the row
       // set to "soon" is reported.
       test_support::Retype(c, "ok_song", "s_inputdate", ColumnKind::kText, "46000");
       Set(c, "ok_song", 2, "s_inputdate", "soon");
     },
     {"unreadable_value ok_song 3 s_inputdate soon"}},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages;
// otherwise it would dump the bytes of the struct.
void PrintTo(const PlantedCase& planted, std::ostream* out) { *out << planted.name; }

class PlantedProblemTest : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedProblemTest, IsReportedWithItsRowAndTheVerdictMatchesConvert) {
  const PlantedCase& planted = GetParam();
  ScratchFolder folder;
  const std::string source = folder.File("source.mdb");
  DatabaseSpec catalogue = CleanCatalogue();
  planted.plant(catalogue);
  mdbgen::WriteDatabase(catalogue, source);

  const CheckReport report = Check(source);
  EXPECT_EQ(Lines(report), planted.expected);
  // Errors are exactly what makes the conversion fail.
  EXPECT_EQ(report.ConversionFails(), !Converts(source, folder.File("target.db")));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedProblemTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SourceCheckTest, ListsEveryProblemAtOnceGroupedByKind) {
  ScratchFolder folder;
  const std::string source = folder.File("source.mdb");
  // The faults are planted as song type, code, singer, but are expected as code, singer, song
  // type: the order follows the kinds, not the planting, and within the duplicate codes it follows
  // the rows.
  DatabaseSpec catalogue = CleanCatalogue();
  Set(catalogue, "ok_song", 4, "st_code", 9);
  Set(catalogue, "ok_song", 3, "S_Code", "A001");
  Set(catalogue, "ok_song", 1, "sr_num", "0099");
  mdbgen::WriteDatabase(catalogue, source);
  EXPECT_EQ(Lines(Check(source)),
            (std::vector<std::string>{
                "duplicate_code ok_song 1 S_Code A001", "duplicate_code ok_song 4 S_Code A001",
                "unknown_singer ok_song 2 sr_num 0099", "unknown_song_type ok_song 5 st_code 9"}));
}

TEST(SourceCheckTest, AStaleRowCountNamesBothNumbersAndCompactAndRepair) {
  ScratchFolder folder;
  const std::string source = folder.File("source.mdb");
  DatabaseSpec catalogue = CleanCatalogue();
  // Counted from the spec, so the expected message stays right if the fixture gains or loses
  // songs.
  size_t songs = 0;
  for (const mdbgen::TableSpec& table : catalogue.tables) {
    if (table.name == "ok_song") songs = table.rows.size();
  }
  ShapeOf(catalogue, "ok_song").recorded_rows = songs + 40;
  mdbgen::WriteDatabase(catalogue, source);
  const CheckReport report = Check(source);
  // The ASSERT protects the access to problems[0] below, which would be undefined on an empty
  // report.
  ASSERT_EQ(report.problems.size(), 1u);
  const Problem& stale = report.problems[0];
  EXPECT_EQ(InfoOf(stale.kind).severity, Severity::kWarning);
  EXPECT_EQ(stale.detail, "its definition records " + std::to_string(songs + 40) +
                              " rows, but a full read finds " + std::to_string(songs) +
                              ", which its pages and indexes confirm; Access's Compact and "
                              "Repair updates the count");
  EXPECT_FALSE(report.ConversionFails());
}

TEST(SourceCheckTest, DuplicateRowsNameTheSongAndTheGroupSize) {
  ScratchFolder folder;
  const std::string source = folder.File("source.mdb");
  DatabaseSpec catalogue = CleanCatalogue();
  // With the row that already has A002, these two changes make a group of three: rows 2, 3 and 5.
  Set(catalogue, "ok_song", 2, "S_Code", "A002");
  Set(catalogue, "ok_song", 4, "S_Code", "A002");
  mdbgen::WriteDatabase(catalogue, source);
  const CheckReport report = Check(source);
  ASSERT_EQ(report.problems.size(), 3u);
  EXPECT_EQ(report.problems[0].detail, "S_NAME \"Bravo\", 3 rows share the code");
  EXPECT_EQ(report.problems[2].detail, "S_NAME \"Echo\", 3 rows share the code");
  // Each row of the group is an error of its own, so one shared code counts as 3.
  EXPECT_EQ(report.Count(Severity::kError), 3);
  EXPECT_EQ(report.Count(Severity::kWarning), 0);
}

TEST(SourceCheckTest, AFileThatIsNotAnAccessDatabaseIsOneError) {
  ScratchFolder folder;
  const std::string source = folder.File("notes.txt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before Check opens it.
  std::ofstream(source) << "not a database";
  const CheckReport report = Check(source);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].kind, ProblemKind::kUnreadableSource);
  EXPECT_NE(report.problems[0].detail.find(source), std::string::npos) << report.problems[0].detail;
}

TEST(SourceCheckTest, PublishesEachTablesRowCountAndStopsWhenCancelled) {
  ScratchFolder folder;
  const std::string source = folder.File("source.mdb");
  mdbgen::WriteDatabase(CleanCatalogue(), source);
  // Check has no way to pass counters or a cancel flag, so this test fills in CheckOptions itself.
  ConversionProgress counters;
  CheckOptions options;
  options.source_path = source;
  options.now = FixtureNow();
  options.counters = &counters;
  CheckSource(options);
  ASSERT_EQ(counters.tables_finished.load(), 5);
  EXPECT_EQ(CheckedTables(), (std::vector<std::string>{"OK_Language", "OK_Songer", "ok_songertype",
                                                       "ok_songtype", "ok_song"}));
  // finished_rows is indexed by the table's place in CheckedTables: 1 is OK_Songer and 4 is
  // ok_song.
  EXPECT_EQ(counters.finished_rows[1].load(), 4);  // every singer is read
  EXPECT_EQ(counters.finished_rows[4].load(), 5);  // the songs in use

  // Set before the check starts, so the outcome does not depend on timing.
  std::atomic<bool> cancel{true};
  options.counters = nullptr;
  options.cancel = &cancel;
  EXPECT_THROW(CheckSource(options), CancelledError);
}

// A source saved over while it is checked gives no report (it would describe
// neither version): the check fails as a conversion does, in its words.
TEST(SourceCheckTest, ASourceSavedOverDuringTheCheckFailsAsAConversionDoes) {
  ScratchFolder folder;
  const std::string source = folder.File("source.mdb");
  // The size gives the writer thread time to act between the end of the first table and the end of
  // the song table.
  mdbgen::WriteCatalogue({.songs = 20000, .seed = 3, .now = "2026-06-01T00:00:00"}, source);
  ConversionProgress counters;
  CheckOptions options;
  options.source_path = source;
  options.now = FixtureNow();
  options.counters = &counters;
  // Saved over (a new modification time) once the first table is done, long
  // before the song table, the last, is.
  std::thread writer([&] {
    while (counters.tables_finished.load() < 1) std::this_thread::yield();
    // Only the modification time moves; the contents stay the same, so it is the time alone that
    // must give the change away.
    std::filesystem::last_write_time(
        source, std::filesystem::last_write_time(source) + std::chrono::hours(1));
  });
  try {
    CheckSource(options);
    // ADD_FAILURE carries on to the join below. FAIL would return from the test with the thread
    // still joinable, and its destructor would then terminate the program.
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kSourceChanged);
    EXPECT_NE(std::string(e.what()).find("the source database \"" + source +
                                         "\" changed during the run (it was modified)"),
              std::string::npos)
        << e.what();
  }
  writer.join();
}

}  // namespace
}  // namespace ktvcat
