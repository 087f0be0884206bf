/*
 * Compares pairs of converted song catalogues and checks which differences are reported. Most
 * tests describe a source database in memory, alter a few cells or rows, and pass both versions
 * through Convert, so the real conversion runs before the comparison. The new-song flag test
 * builds its diff by hand, and the refusal tests give the comparison a SQLite file that the
 * conversion did not build or that was altered afterwards. Each scratch folder has to outlive the
 * paths taken from it, and each catalogue in a folder needs a name of its own.
 */
#include "conversion/diff/catalogue_diff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/diff/catalogue_file.h"
#include "conversion/job/run_conversion.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/target_file.h"
#include "scratch_folder.h"
#include "support/catalogue_fixture.h"

namespace ktvcat {
namespace {

using mdbgen::DatabaseSpec;
using test_support::CleanCatalogue;
using test_support::FixtureNow;
using test_support::ScratchFolder;
using test_support::Set;
using test_support::SongRow;

// Ten more than the hundred places of the hot list, so some songs stay outside it and a new one at
// the top must push another out.
constexpr int kSongs = 110;

// Padding to three digits makes the codes sort as text in the order of their numbers: 7 gives
// "S007", which comes before "S010".
std::string Code(int i) {
  // The largest number used here is 11999. It gives "S11999", seven bytes with the terminator, so
  // nothing is cut off.
  char code[8];
  std::snprintf(code, sizeof code, "S%03d", i);
  return code;
}

// 110 songs; the play count falls with the number, so the hot list is S000 to S099.
DatabaseSpec OldCatalogue() {
  DatabaseSpec catalogue = CleanCatalogue();
  auto& songs = test_support::Table(catalogue, "ok_song").rows;
  // The fixture's own songs go, so that row i is the song with number i and the tests can address
  // rows by it.
  songs.clear();
  for (int i = 0; i < kSongs; ++i) {
    // Counts run from 1000 for S000 down to 891 for S109. No two are equal, so the hot list's
    // order does not hang on how ties are broken.
    songs.push_back(SongRow(Code(i), "Song " + std::to_string(i), "0001", 1000 - i));
  }
  return catalogue;
}

// The time comes from the fixture, not from the machine's clock, because the new-song flag depends
// on when a conversion runs. Without the pause between song rows, tests with thousands of songs
// stay quick.
ConversionOptions Conversion() {
  ConversionOptions options;
  options.song_row_pause = std::chrono::milliseconds(0);
  options.now = FixtureNow;
  return options;
}

// Writes the catalogue as an Access file, converts it beside that file and returns the path of the
// SQLite result. Two calls with one name in the same folder would aim at the same two files, so a
// test gives each side its own name.
std::string Convert(const ScratchFolder& folder, const DatabaseSpec& catalogue,
                    const std::string& name) {
  const std::string source = folder.File(name + ".mdb");
  mdbgen::WriteDatabase(catalogue, source);
  ConversionOptions options = Conversion();
  options.source_path = source;
  options.target_path = folder.File(name + ".db");
  RunConversion(options);
  return options.target_path;
}

// Keeps the order of the rows, so comparing the codes checks how the diff sorts its rows as well
// as which ones it lists.
std::vector<std::string> Codes(const std::vector<RowChange>& rows) {
  std::vector<std::string> codes;
  for (const RowChange& row : rows) codes.push_back(row.code);
  return codes;
}

// Each edit should appear in exactly one part of the diff. The row numbers given to Set count from
// 0, and removing and adding at the end of the songs leaves rows 10 and 30 where they were.
TEST(CatalogueDiffTest, FindsTheKnownDifferences) {
  ScratchFolder folder;
  DatabaseSpec changed = OldCatalogue();
  auto& songs = test_support::Table(changed, "ok_song").rows;
  songs.pop_back();                                           // S109 removed
  songs.push_back(SongRow("S200", "New hit", "0002", 5000));  // added, tops the hot list
  Set(changed, "ok_song", 10, "S_NAME", "Song ten");          // S010 renamed
  Set(changed, "ok_song", 30, "s_wordcount", 7);              // S030 recounted
  // Singers are selected with SR_IfShow=1, so this row is not copied at all. The comparison sees
  // only the converted files and must call it removed, not changed.
  Set(changed, "OK_Songer", 2, "SR_IFSHOW", 0);               // 0003 hidden: gone from the target
  test_support::Table(changed, "OK_Songer")
      .rows.push_back({"0005", "Eve", nullptr, 3, "E", 1, 2, "F", 5, 1});  // a new singer

  // The two conversions may run in either order, as function arguments do. That is harmless here
  // because they write differently named files.
  const CatalogueDiff diff = DiffCatalogues(Convert(folder, OldCatalogue(), "old"),
                                            Convert(folder, changed, "new"), nullptr, nullptr);
  // Five of the plan's six tables are compared row by row. The hot list is told through entered
  // and left instead. The size is asserted because the indexes below rely on it.
  ASSERT_EQ(diff.tables.size(), 5u);
  const TableDiff& song_diff = diff.tables[0];
  EXPECT_EQ(song_diff.table, "Ok_Song");
  EXPECT_EQ(song_diff.key_column, "S_Code");
  EXPECT_EQ(Codes(song_diff.added), std::vector<std::string>{"S200"});
  EXPECT_EQ(song_diff.added[0].name, "New hit");
  EXPECT_EQ(Codes(song_diff.removed), std::vector<std::string>{"S109"});
  ASSERT_EQ(Codes(song_diff.changed), (std::vector<std::string>{"S010", "S030"}));
  ASSERT_EQ(song_diff.changed[0].columns.size(), 1u);
  const ColumnChange& rename = song_diff.changed[0].columns[0];
  EXPECT_EQ(rename.column, "S_NAME");
  // A value is its storage type together with its text, so a number turned into the same digits as
  // text would count as a difference.
  EXPECT_EQ(rename.old_value, (StoredValue{StoredType::kText, "Song 10"}));
  EXPECT_EQ(rename.new_value, (StoredValue{StoredType::kText, "Song ten"}));
  ASSERT_EQ(song_diff.changed[1].columns.size(), 1u);
  EXPECT_EQ(song_diff.changed[1].columns[0].column, "S_WORDCOUNT");
  EXPECT_EQ(song_diff.changed[1].columns[0].new_value, (StoredValue{StoredType::kInteger, "7"}));

  const TableDiff& singer_diff = diff.tables[1];
  EXPECT_EQ(singer_diff.table, "OK_SONGER");
  EXPECT_EQ(Codes(singer_diff.added), std::vector<std::string>{"0005"});
  EXPECT_EQ(Codes(singer_diff.removed), std::vector<std::string>{"0003"});
  EXPECT_TRUE(singer_diff.changed.empty());
  // The edits touched only songs and singers, so the remaining three tables must come out equal.
  for (size_t t = 2; t < diff.tables.size(); ++t) EXPECT_TRUE(diff.tables[t].Equal());

  // With 5000 plays S200 passes S000 and takes rank 1. S000 to S098 move down to ranks 2 to 100,
  // which is not reported, and S099 falls out.
  ASSERT_EQ(diff.entered.size(), 1u);
  EXPECT_EQ(diff.entered[0].code, "S200");
  EXPECT_EQ(diff.entered[0].rank, 1);
  ASSERT_EQ(diff.left.size(), 1u);
  EXPECT_EQ(diff.left[0].code, "S099");  // pushed out from the last place
  // The rank of a song that left is its place in the old list, since it has none in the new one.
  EXPECT_EQ(diff.left[0].rank, kHotListLength);
  EXPECT_FALSE(diff.Equal());
}

TEST(CatalogueDiffTest, TheSameSourceConvertedTwiceIsEqual) {
  ScratchFolder folder;
  const std::string first = Convert(folder, OldCatalogue(), "first");
  const std::string second = Convert(folder, OldCatalogue(), "second");
  ConversionProgress counters;
  const CatalogueDiff diff = DiffCatalogues(first, second, &counters, nullptr);
  EXPECT_TRUE(diff.Equal());
  EXPECT_TRUE(diff.entered.empty());
  // Six, not five: the hot list counts as a finished entry too.
  EXPECT_EQ(counters.tables_finished.load(), 6);
  // Entry 0 is the song table, and the rows of both files add up in it: 110 and 110 make 220.
  EXPECT_EQ(counters.finished_rows[0].load(), 2 * kSongs);  // both sides' songs
}

// The new-song flag follows the clock of each conversion: its changes are
// taken apart from the changes of the catalogue.
TEST(CatalogueDiffTest, NewSongFlagChangesAreSetApart) {
  const ColumnChange flag{"S_IFNEW", {StoredType::kInteger, "1"}, {StoredType::kInteger, "0"}};
  const ColumnChange count{"S_COUNT", {StoredType::kInteger, "3"}, {StoredType::kInteger, "500"}};
  CatalogueDiff diff;
  TableDiff songs;
  // The three rows cover the cases: A holds only the flag and moves over whole, B is split between
  // the two lists, and C stays as it is.
  songs.changed = {{"A", "only the flag", {flag}},
                   {"B", "the flag and a count", {flag, count}},
                   {"C", "a count", {count}}};
  diff.tables.push_back(songs);
  SetNewSongFlagApart(&diff);
  const TableDiff& apart = diff.tables[0];
  ASSERT_EQ(Codes(apart.changed), (std::vector<std::string>{"B", "C"}));
  ASSERT_EQ(apart.changed[0].columns.size(), 1u);
  EXPECT_EQ(apart.changed[0].columns[0].column, "S_COUNT");
  ASSERT_EQ(Codes(apart.flag_changed), (std::vector<std::string>{"A", "B"}));
  // Index 1 is row B. Its flag change keeps its old and new values after being taken out of the
  // row's other changes.
  EXPECT_EQ(apart.flag_changed[1].columns[0].new_value, (StoredValue{StoredType::kInteger, "0"}));
  EXPECT_FALSE(diff.Equal());

  CatalogueDiff only_flags;
  only_flags.tables.push_back({});
  only_flags.tables[0].changed = {{"A", "only the flag", {flag}}};
  EXPECT_FALSE(only_flags.Equal()) << "before: a changed row";
  SetNewSongFlagApart(&only_flags);
  // Equal does not look at flag_changed, so a diff holding nothing else counts as equal while the
  // flag change can still be shown.
  EXPECT_TRUE(only_flags.Equal()) << "after: the catalogue itself is the same";
  EXPECT_EQ(only_flags.tables[0].flag_changed.size(), 1u);
}

TEST(CatalogueDiffTest, SingersSharingACodePairOffInTheirOrder) {
  ScratchFolder folder;
  DatabaseSpec old_catalogue = CleanCatalogue();
  Set(old_catalogue, "OK_Songer", 2, "SR_NUM", "0001");  // two singers 0001
  // Copied after the code is doubled, so both sides hold the same two singers 0001 and the rename
  // is the only difference.
  DatabaseSpec new_catalogue = old_catalogue;
  Set(new_catalogue, "OK_Songer", 2, "SR_NAME", "Cid II");
  const CatalogueDiff diff =
      DiffCatalogues(Convert(folder, old_catalogue, "old"), Convert(folder, new_catalogue, "new"),
                     nullptr, nullptr);
  // Matched by position among equal codes, the renamed singer meets its old self. Otherwise it
  // could show up as one singer removed and another added.
  EXPECT_TRUE(diff.tables[1].added.empty());
  EXPECT_TRUE(diff.tables[1].removed.empty());
  ASSERT_EQ(Codes(diff.tables[1].changed), std::vector<std::string>{"0001"});
  EXPECT_EQ(diff.tables[1].changed[0].columns[0].column, "SR_NAME");
}

TEST(CatalogueDiffTest, SongsWithoutACodeAreCountedNotMatched) {
  ScratchFolder folder;
  DatabaseSpec new_catalogue = CleanCatalogue();
  Set(new_catalogue, "ok_song", 0, "S_Code", "");
  const CatalogueDiff diff =
      DiffCatalogues(Convert(folder, CleanCatalogue(), "old"),
                     Convert(folder, new_catalogue, "new"), nullptr, nullptr);
  // The old A001 has lost its partner and is listed as removed. Its counterpart has no code to be
  // listed under, so it only raises new_without_code and does not appear as added.
  EXPECT_EQ(Codes(diff.tables[0].removed), std::vector<std::string>{"A001"});
  EXPECT_EQ(diff.tables[0].old_without_code, 0);
  EXPECT_EQ(diff.tables[0].new_without_code, 1);
  EXPECT_FALSE(diff.Equal());
}

// The two sides are read at once, on two threads. Whichever side is much
// larger, and so read last, every row is matched or listed, and both sides'
// rows are counted.
TEST(CatalogueDiffTest, SidesOfVeryDifferentSizesAreBothReadWhole) {
  constexpr int kExtraSongs = 12000;  // several progress and cancel checks' worth
  DatabaseSpec large = OldCatalogue();
  auto& songs = test_support::Table(large, "ok_song").rows;
  for (int i = 0; i < kExtraSongs; ++i) {
    // The suffix keeps these codes apart from the shared ones: number 5 gives "S005x5", not
    // "S005". A play count of 1 is below the shared songs' lowest, 891, so the hot list stays as
    // it was.
    songs.push_back(
        SongRow(Code(i) + "x" + std::to_string(i), "Extra " + std::to_string(i), "0001", 1));
  }
  // A change among the shared songs shows that they are still matched when one side has thousands
  // of rows without a partner.
  Set(large, "ok_song", 5, "S_NAME", "Song five");
  for (const bool large_is_new : {true, false}) {
    SCOPED_TRACE(large_is_new ? "the new side is large" : "the old side is large");
    // A new folder for each pass lets the names "small" and "large" be used again.
    ScratchFolder folder;
    const std::string small_path = Convert(folder, OldCatalogue(), "small");
    const std::string large_path = Convert(folder, large, "large");
    ConversionProgress counters;
    const CatalogueDiff diff = large_is_new
                                   ? DiffCatalogues(small_path, large_path, &counters, nullptr)
                                   : DiffCatalogues(large_path, small_path, &counters, nullptr);
    const TableDiff& song_diff = diff.tables[0];
    const std::vector<RowChange>& extra = large_is_new ? song_diff.added : song_diff.removed;
    EXPECT_EQ(extra.size(), static_cast<size_t>(kExtraSongs));
    EXPECT_TRUE((large_is_new ? song_diff.removed : song_diff.added).empty());
    ASSERT_EQ(Codes(song_diff.changed), std::vector<std::string>{"S005"});
    EXPECT_EQ(song_diff.changed[0].columns[0].column, "S_NAME");
    // Both sides add to the same entry, whichever is large: 110 + 110 + 12000 = 12220.
    EXPECT_EQ(counters.finished_rows[0].load(), 2 * kSongs + kExtraSongs);
  }
}

TEST(CatalogueDiffTest, ACancelDuringTheSongsStopsTheComparison) {
  ScratchFolder folder;
  DatabaseSpec large = OldCatalogue();
  auto& songs = test_support::Table(large, "ok_song").rows;
  for (int i = 0; i < 12000; ++i) {
    songs.push_back(SongRow("E" + std::to_string(i), "Extra", "0001", 1));
  }
  const std::string path = Convert(folder, large, "large");
  // The flag is up before the comparison starts, so the outcome does not depend on timing. One
  // file can serve as both sides, because no difference is needed to reach a check.
  const std::atomic<bool> cancel{true};
  EXPECT_THROW(DiffCatalogues(path, path, nullptr, &cancel), CancelledError);
}

TEST(CatalogueDiffTest, RefusesAFileThatIsNotAKtvcatCatalogue) {
  ScratchFolder folder;
  const std::string catalogue = Convert(folder, CleanCatalogue(), "good");
  const std::string other = folder.File("other.db");
  {
    // The inner block closes the database before the comparison opens the same file.
    SqliteDatabase database(other);
    // The table's name and its code column are ones a catalogue has, so these alone must not be
    // enough to be accepted.
    database.Execute("create table Ok_Song (S_Code varchar)");
  }
  try {
    DiffCatalogues(catalogue, other, nullptr, nullptr);
    FAIL() << "a foreign file was compared";
  } catch (const ConversionError& e) {
    // The message has to name the file at fault, as two paths were given.
    EXPECT_NE(std::string(e.what()).find(other + " is not a catalogue built by ktvcat"),
              std::string::npos)
        << e.what();
  }
}

TEST(CatalogueDiffTest, RefusesATableThatLostItsKey) {
  ScratchFolder folder;
  const std::string catalogue = Convert(folder, CleanCatalogue(), "good");
  const std::string altered = Convert(folder, CleanCatalogue(), "altered");
  {
    // The same columns, but without UNIQUE(S_Code): codes could repeat.
    SqliteDatabase database(altered);
    // All the other tables stay as converted, so the refusal can only come from this one's
    // definition.
    database.Execute("drop table Ok_Song");
    database.Execute(
        "CREATE TABLE Ok_Song (S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
        "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code smallint,S_WORDCOUNT "
        "smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT int,S_INPUTDATE datetime,S_IFNEW "
        "varchar)");
  }
  try {
    DiffCatalogues(catalogue, altered, nullptr, nullptr);
    FAIL() << "a table without its key was compared";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("table Ok_Song is not defined as ktvcat defines it"),
              std::string::npos)
        << e.what();
  }
}

TEST(CatalogueFileTest, ConvertsAnAccessSideIntoATemporaryFolderAndRemovesIt) {
  ScratchFolder folder;
  const std::string source = folder.File("source.mdb");
  mdbgen::WriteDatabase(CleanCatalogue(), source);
  std::string converted;
  {
    // The converted copy lives only as long as this object. Its path is kept in a string outside
    // the block so that it can be checked afterwards.
    const CatalogueFile file(source, Conversion());
    EXPECT_TRUE(file.converted());
    converted = file.sqlite_path();
    EXPECT_TRUE(IsSqliteDatabase(converted));
    const std::string built = Convert(folder, CleanCatalogue(), "built");
    EXPECT_TRUE(DiffCatalogues(built, converted, nullptr, nullptr).Equal());
    // A file that is already SQLite is used where it lies: nothing is converted and the path comes
    // back unchanged.
    const CatalogueFile as_is(built, Conversion());
    EXPECT_FALSE(as_is.converted());
    EXPECT_EQ(as_is.sqlite_path(), built);
  }
  // The folder that held the copy must be gone too, not just the database in it.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(converted).parent_path()));
  EXPECT_THROW(CatalogueFile(folder.File("missing.mdb"), Conversion()), ConversionError);
}

}  // namespace
}  // namespace ktvcat
