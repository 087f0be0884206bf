/*
 * Runs CopySongTable against a FakeSource that answers set queries with set rows, and checks the
 * SQLite file that results. A copy makes the target table, moves the rows one after another and
 * reports each through a ProgressChannel if there is one. The tests then query the file again by
 * its path, with every value prefixed by its storage type, so that a NULL, a text and an integer
 * can be told apart. Failures are checked by the full text of the ConversionError and, where rows
 * should survive, by what stayed in the table.
 */
#include "conversion/job/copy_song_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"
#include "conversion/job/copy_plan.h"
#include "fake_source.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::FakeSource;
using test_support::FakeTable;
using test_support::QueryTyped;
using test_support::Rows;
using test_support::ScratchFolder;

// Both entries are picked by position, so a new order in SongTables() would make these tests run
// against the wrong table.
const SongTableEntry& Songs() { return SongTables()[0]; }
const SongTableEntry& HotSongs() { return SongTables()[1]; }

// The order here is the order of the values in Song(): index 1 is the name, 11 the count, 12 the
// date and 13 the flag. Changing one list means changing the other.
const std::vector<std::string> kSourceColumns = {
    "S_Code",  "S_NAME",      "sr_num",      "sr_num2",    "s_singer1", "s_singer2",   "L_code",
    "st_code", "s_wordcount", "s_inputcode", "s_copydest", "s_count",   "s_inputdate", "s_ifnew"};

// A source row; s_ifnew is selected but never read, so it holds a value that must not show.
std::vector<std::string> Song(std::string code, std::string name, std::string date,
                              std::string count = "0") {
  // The two empty strings stand for sr_num2 and s_singer2. They arrive in the target as NULL, not
  // as empty text, and so does an empty date or code.
  return {code, name, "0001", "", "Singer A", "", "1", "2", "3", "ABC", "D1", count, date, "9"};
}

// Noon matters for the dates below: 30 days earlier is 15 November at 12:00, and 29.9 days earlier
// is 0.1 day, or 2 h 24 min, later than that, at 14:24.
const double kNow = OleDateFromCivil({2026, 12, 15, 12, 0, 0});

std::vector<ProgressMessage> TakeAll(ProgressChannel* channel) {
  std::vector<ProgressMessage> all;
  channel->TakeUpTo(1000000, &all);
  return all;
}

// With the clock pinned, the new-song flag does not depend on the day the tests run, and the zero
// pause keeps the copies quick. A null channel is allowed and means that no messages are kept.
CopyContext FixedClock(ProgressChannel* channel) {
  CopyContext context{.progress = channel};
  context.song_row_pause = std::chrono::milliseconds(0);
  context.now = [] { return kNow; };
  return context;
}

TEST(CopySongTableTest, InsertListsTheColumnsTheNewTableReports) {
  ScratchFolder folder;
  SqliteDatabase target(folder.File("t.db"));
  // The table has to exist before its columns can be asked for. The names then come back in the
  // spelling of the create statement, SR_Num and not the source's sr_num, with one placeholder for
  // each of the 14.
  target.Execute(Songs().create_statement);
  EXPECT_EQ(BuildSongInsertStatement(Songs().insert_prefix,
                                     target.ResultColumnNames(Songs().column_discovery_query)),
            "insert into ok_song (S_Code,S_NAME,SR_Num,SR_Num2,S_Singer1,S_Singer2,L_CODE,ST_Code,"
            "S_WORDCOUNT,S_INPUTCODE,S_CopyDest,S_COUNT,S_INPUTDATE,S_IFNEW ) values "
            "(?,?,?,?,?,?,?,?,?,?,?,?,?,? )");
}

TEST(CopySongTableTest, CopiesSongsWithTheNewSongFlagFromAFixedClock) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  // The dates stand in the same order as the rows. The flag is set for an age below 30 days: 29.9
  // gives 1, exactly 30.0 gives 0, a date in the future gives 1 and a missing date gives 0.
  FakeTable table{.columns = kSourceColumns,
                  .rows = {Song("A1", "29.9 days", "2026-11-15T14:24:00"),
                           Song("A2", "30 days", "2026-11-15T12:00:00"),
                           Song("A3", "future", "2027-01-01"), Song("A4", "no date", "")},
                  .dates = {kNow - 29.9, kNow - 30.0, kNow + 17.5, 0.0}};
  FakeSource source;
  source.Add(std::string(Songs().source_query), table);
  ProgressChannel channel;
  int64_t rows = 0;
  {
    SqliteDatabase target(path);
    rows = CopySongTable(FixedClock(&channel), source, target, Songs());
  }
  EXPECT_EQ(rows, 4);
  // One query is all that a copy without errors sends to the source; the second select that helps
  // to word a duplicate's message is not run.
  EXPECT_EQ(source.queries(), (std::vector<std::string>{std::string(Songs().source_query)}));
  EXPECT_EQ(QueryTyped(path, "select S_Code, S_INPUTDATE, S_IFNEW from Ok_Song order by rowid"),
            (Rows{{"text:A1", "text:2026-11-15T14:24:00", "text:1"},
                  {"text:A2", "text:2026-11-15T12:00:00", "text:0"},
                  {"text:A3", "text:2027-01-01", "text:1"},
                  {"text:A4", "null:", "text:0"}}));
  EXPECT_EQ(QueryTyped(path, "select * from Ok_Song where S_Code = 'A1'"),
            (Rows{{"text:A1", "text:29.9 days", "text:0001", "null:", "text:Singer A",
                   "null:", "integer:1", "integer:2", "integer:3", "text:ABC", "text:D1",
                   "integer:0", "text:2026-11-15T14:24:00", "text:1"}}));
  const std::vector<ProgressMessage> messages = TakeAll(&channel);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].id, 1);
  // The text for a song is its code, a tab and its name.
  EXPECT_EQ(messages[0].text, "A1\t29.9 days");
  EXPECT_EQ(messages[3].id, 4);
  EXPECT_EQ(messages[3].text, "A4\tno date");
}

TEST(CopySongTableTest, HotSongTableUsesItsOwnStatements) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  source.Add(std::string(HotSongs().source_query),
             FakeTable{.columns = kSourceColumns,
                       .rows = {Song("B1", "x", "", "50"), Song("B2", "y", "", "7")}});
  {
    SqliteDatabase target(path);
    EXPECT_EQ(CopySongTable(FixedClock(nullptr), source, target, HotSongs()), 2);
  }
  EXPECT_EQ(QueryTyped(path, "select S_Code, S_COUNT from Ok_Song_Hot order by rowid"),
            (Rows{{"text:B1", "integer:50"}, {"text:B2", "integer:7"}}));
  // SQLite keeps the text of a create statement in sqlite_master, so this shows which entry's
  // statement made the table.
  EXPECT_EQ(QueryTyped(path, "select sql from sqlite_master where name = 'Ok_Song_Hot'"),
            (Rows{{std::string("text:") + std::string(HotSongs().create_statement)}}));
}

TEST(CopySongTableTest, DuplicateCodeEndsTheCopyAndEmptyCodesDoNotCollide) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  // Empty codes are stored as NULL, and a UNIQUE constraint in SQLite lets NULLs repeat, so rows 1
  // and 2 both go in. Row 4 repeats the C1 of row 3 and is refused, and C2 is never reached.
  source.Add(std::string(Songs().source_query),
             FakeTable{.columns = kSourceColumns,
                       .rows = {Song("", "a", ""), Song("", "b", ""), Song("C1", "c", ""),
                                Song("C1", "d", ""), Song("C2", "e", "")}});
  // The same rows as stored, before the copier's order: the message counts in this order.
  source.Add(
      "select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
      "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1",
      FakeTable{.columns = kSourceColumns,
                .rows = {Song("C2", "e", ""), Song("C1", "c", ""), Song("", "a", ""),
                         Song("C1", "d", ""), Song("", "b", "")}});
  try {
    // The target lives inside the try block, so it is destroyed before the handler runs and before
    // the file is queried by path.
    SqliteDatabase target(path);
    CopySongTable(FixedClock(nullptr), source, target, Songs());
    FAIL() << "a duplicate code was accepted";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "ok_song, row 4 in the order copied: duplicate code \"C1\" in S_Code: rows 2 "
                 "(\"c\") and 4 (\"d\") of ok_song in storage order share it (UNIQUE "
                 "constraint failed: Ok_Song.S_Code)");
  }
  EXPECT_EQ(QueryTyped(path, "select S_Code, S_NAME from Ok_Song order by rowid"),
            (Rows{{"null:", "text:a"}, {"null:", "text:b"}, {"text:C1", "text:c"}}));
}

TEST(CopySongTableTest, EachRowIsFollowedByThePause) {
  ScratchFolder folder;
  FakeTable table{.columns = kSourceColumns, .rows = {}};
  for (int i = 0; i < 20; ++i) table.rows.push_back(Song("P" + std::to_string(i), "p", ""));
  FakeSource source;
  source.Add(std::string(Songs().source_query), table);
  CopyContext context = FixedClock(nullptr);
  // 20 rows at 5 ms make the 100 ms expected below. That counts a pause after the last row too:
  // the 19 gaps between rows would guarantee just 95 ms.
  context.song_row_pause = std::chrono::milliseconds(5);
  SqliteDatabase target(folder.File("t.db"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CopySongTable(context, source, target, Songs()), 20);
  // A lower bound only: the pauses add up to at least rows x pause.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(CopySongTableTest, InputDateThatIsNoDateNamesTheColumn) {
  ScratchFolder folder;
  FakeSource source;
  source.Add(std::string(Songs().source_query),
             FakeTable{.columns = kSourceColumns,
                       .rows = {Song("D1", "a", "45000"), Song("D2", "b", "soon")}});
  SqliteDatabase target(folder.File("t.db"));
  try {
    CopySongTable(FixedClock(nullptr), source, target, Songs());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "ok_song, row 2 in the order copied, column s_inputdate: 'soon' is not a date");
  }
}

TEST(CopySongTableTest, MissingProgressColumnFailsTheRead) {
  ScratchFolder folder;
  FakeSource source;
  std::vector<std::string> columns = kSourceColumns;
  // Just the column's name changes, not its value. The insert still works without a column called
  // s_name, but the progress text looks it up by name, and does so even with no channel to send it
  // to.
  columns[1] = "title";
  source.Add(std::string(Songs().source_query),
             FakeTable{.columns = columns, .rows = {Song("E1", "a", "")}});
  const std::string path = folder.File("t.db");
  try {
    SqliteDatabase target(path);
    CopySongTable(FixedClock(nullptr), source, target, Songs());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "ok_song, row 1 in the order copied, column s_name: no column s_name");
  }
  // The progress text is read after the insert: the row itself was stored.
  EXPECT_EQ(QueryTyped(path, "select S_Code from ok_song"), (Rows{{"text:E1"}}));
}

}  // namespace
}  // namespace ktvcat
