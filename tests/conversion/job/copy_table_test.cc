/*
 * Runs CopyTable on entries of the copy plan, first the plain language and singer tables and then
 * the song tables, which add a computed flag, a pause and a choice of when the code index is
 * built. Rows come from a FakeSource under the text of a select and end in a SQLite file in a
 * scratch folder, which is then queried by path with typed values. The order that the tests pin
 * down is create, select, then for each row insert and progress message, with cancellation taking
 * effect between rows. After an error the rows already stored stay in the file.
 */
#include "conversion/job/copy_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

const PlanEntry& Language() { return PlanEntryFor(PlanTable::kLanguages); }
const PlanEntry& Singer() { return PlanEntryFor(PlanTable::kSingers); }

// This text, double space included, is both the key under which the rows are registered and the
// query expected from the copier, so it must match the select of the language entry exactly.
constexpr char kLanguageSelect[] = "select l_code,l_name  from OK_Language";

// The limit is far above the 70000 messages of the largest test here, so one call empties the
// channel.
std::vector<ProgressMessage> TakeAll(ProgressChannel* channel) {
  std::vector<ProgressMessage> all;
  channel->TakeUpTo(1000000, &all);
  return all;
}

TEST(CopyTableTest, CopiesRowsWithTheirTypesAndSendsTheNameColumn) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  // The name column comes first in the cursor: the progress text is read by name.
  source.Add(kLanguageSelect, FakeTable{.columns = {"l_code", "l_name"},
                                        .rows = {{"1", "Mandarin"},
                                                 {"2", ""},
                                                 {"", "no code"},
                                                 {"", "no code either"},
                                                 {"x12", "\xE7\xB2\xB5\xE8\xAA\x9E"}}});
  ProgressChannel channel;
  // The context holds plain pointers to the channel and the counters, so both are declared before
  // it and outlive the copy.
  ConversionProgress counters;
  CopyContext context{.progress = &channel, .counters = &counters};
  context.plan_index = 0;
  int64_t rows = 0;
  {
    // The inner scope destroys the target before the file is opened again by path for the checks.
    SqliteDatabase target(path);
    rows = CopyTable(context, source, target, Language());
  }
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(source.queries(), (std::vector<std::string>{kLanguageSelect}));
  // Numeric text lands in L_CODE as an integer, while x12 cannot be a number and stays text. Empty
  // strings become NULL, and the two NULL codes do not clash although L_CODE is unique. The
  // escaped name has to keep its bytes.
  EXPECT_EQ(QueryTyped(path, "select L_CODE, L_NAME from OK_LANGUAGE order by rowid"),
            (Rows{{"integer:1", "text:Mandarin"},
                  {"integer:2", "null:"},
                  {"null:", "text:no code"},
                  {"null:", "text:no code either"},
                  {"text:x12", "text:\xE7\xB2\xB5\xE8\xAA\x9E"}}));
  const std::vector<ProgressMessage> messages = TakeAll(&channel);
  ASSERT_EQ(messages.size(), 5u);
  // The second text is empty although the table holds NULL for that name: a missing name still
  // gives a message, so that there is one for every row.
  const char* texts[] = {"Mandarin", "", "no code", "no code either", "\xE7\xB2\xB5\xE8\xAA\x9E"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(messages[i].id, i + 1);
    EXPECT_EQ(messages[i].text, texts[i]);
  }
  EXPECT_EQ(counters.table_index.load(), 0);
  EXPECT_EQ(counters.rows_done.load(), 5);
  EXPECT_EQ(counters.rows_expected.load(), 5);
}

TEST(CopyTableTest, ProgressTextIsTheSecondPlanColumnByName) {
  ScratchFolder folder;
  FakeSource source;
  source.Add(kLanguageSelect,
             FakeTable{.columns = {"L_NAME", "L_CODE"}, .rows = {{"Cantonese", "3"}}});
  ProgressChannel channel;
  SqliteDatabase target(folder.File("t.db"));
  CopyTable(CopyContext{.progress = &channel}, source, target, Language());
  const std::vector<ProgressMessage> messages = TakeAll(&channel);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "Cantonese");
}

TEST(CopyTableTest, EmptySourceTableLeavesAnEmptyTargetTableAndNoMessages) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  // The table is created even when there is nothing to put in it, so the count below reads 0
  // instead of failing on a missing table.
  source.Add(kLanguageSelect, FakeTable{.columns = {"l_code", "l_name"}, .rows = {}});
  ProgressChannel channel;
  {
    SqliteDatabase target(path);
    EXPECT_EQ(CopyTable(CopyContext{.progress = &channel}, source, target, Language()), 0);
  }
  EXPECT_EQ(QueryTyped(path, "select count(*) from OK_LANGUAGE"), (Rows{{"integer:0"}}));
  EXPECT_TRUE(TakeAll(&channel).empty());
}

TEST(CopyTableTest, SingerRowsLeaveThePhotoColumnNull) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  // The source gives nine columns and the target has ten. The extra one is third in the target and
  // stays NULL, so the values after the name must each move one place along: the word count 8 is
  // third here and fourth there.
  source.Add(std::string(Singer().select),
             FakeTable{.columns = {"SR_NUM", "SR_NAME", "SR_WORDCOUNT", "SR_INPUTCOdE", "SR_IFSHOW",
                                   "SR_SEX", "SR_SEXNAME", "SR_ORDER", "SRT_CODE"},
                       .rows = {{"0001", "Singer A", "8", "SA", "1", "1", "M", "5", "2"}}});
  ProgressChannel channel;
  {
    SqliteDatabase target(path);
    CopyTable(CopyContext{.progress = &channel}, source, target, Singer());
  }
  // SR_IFSHOW and SR_SEX both come in as "1" but are stored as text and as an integer, which
  // follows from the target columns and not from the source value.
  EXPECT_EQ(QueryTyped(path, "select * from OK_SONGER"),
            (Rows{{"text:0001", "text:Singer A", "null:", "integer:8", "text:SA", "text:1",
                   "integer:1", "text:M", "integer:5", "integer:2"}}));
  EXPECT_EQ(TakeAll(&channel)[0].text, "Singer A");
}

// A row that fails ends the copy with a message naming it; the rows before
// it stay.
struct RowFailureCase {
  const char* what;
  FakeTable table;
  // Compared with the whole of what(), so a change of wording in the copier has to be repeated
  // here.
  const char* message;
  Rows kept;  // L_CODE of the rows kept, in order
};

FakeTable ManyLanguagesWithADuplicateThird() {
  // The reading side runs far ahead of the insert that fails.
  FakeTable table{{"l_code", "l_name"}, {}};
  for (int i = 1; i <= 20000; ++i) table.rows.push_back({std::to_string(i), "x"});
  // Index 2 is the third row. Its code changes from 3 to the 1 of the first row, so the insert
  // fails at row 3 while 19997 more rows are still to come.
  table.rows[2][0] = "1";
  return table;
}

FakeTable SecondRowUnreadable() {
  FakeTable table{.columns = {"l_code", "l_name"}, .rows = {{"1", "a"}, {"2", "b"}}};
  // Counted from 1: the value 2 makes the row with code 2 fail, and the row before it is still
  // read and kept.
  table.failing_row = 2;
  return table;
}

TEST(CopyTableTest, RowFailureKeepsTheRowsBeforeItAndNamesTheRow) {
  // In the duplicate messages the row numbers in copy order and in storage order agree, because
  // the language select has no ORDER BY and the source knows one list of rows: row 3 fails, and
  // rows 1 and 3 share the code.
  const RowFailureCase cases[] = {
      {"a duplicate key",
       FakeTable{.columns = {"l_code", "l_name"},
                 .rows = {{"1", "a"}, {"2", "b"}, {"1", "c"}, {"4", "d"}}},
       "OK_Language, row 3 in the order copied: duplicate code \"1\" in L_CODE: rows 1 "
       "(\"a\") and 3 (\"c\") of OK_Language in storage order share it (UNIQUE "
       "constraint failed: OK_LANGUAGE.L_CODE)",
       {{"integer:1"}, {"integer:2"}}},
      {"a duplicate key while the reading side is far ahead",
       ManyLanguagesWithADuplicateThird(),
       "OK_Language, row 3 in the order copied: duplicate code \"1\" in L_CODE: rows 1 "
       "(\"x\") and 3 (\"x\") of OK_Language in storage order share it (UNIQUE "
       "constraint failed: OK_LANGUAGE.L_CODE)",
       {{"integer:1"}, {"integer:2"}}},
      {"an unreadable value",
       SecondRowUnreadable(),
       "OK_Language, row 2 in the order copied, column l_code: cannot read the value",
       {{"integer:1"}}},
  };
  for (const RowFailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const std::string path = folder.File("t.db");
    FakeSource source;
    source.Add(kLanguageSelect, c.table);
    try {
      SqliteDatabase target(path);
      // An empty context has no channel, counters or cancel flag, and the copy has to work without
      // them.
      CopyTable(CopyContext{}, source, target, Language());
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
      ADD_FAILURE() << "the failure was not reported";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The rows after the failing one must be missing as well: code 4 in the first case is not
    // stored, even though it would break no constraint.
    EXPECT_EQ(QueryTyped(path, "select L_CODE from OK_LANGUAGE order by rowid"), c.kept);
  }
}

TEST(CopyTableTest, FailingSelectLeavesTheCreatedTableEmpty) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  // The create statement succeeds and the select fails. With no row read yet, the message names
  // just the table and gives no row number.
  FakeSource source;  // knows no table
  try {
    SqliteDatabase target(path);
    CopyTable(CopyContext{}, source, target, Language());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("OK_Language: no such table in: ") + kLanguageSelect);
  }
  EXPECT_EQ(QueryTyped(path, "select count(*) from OK_LANGUAGE"), (Rows{{"integer:0"}}));
}

TEST(CopyTableTest, FailingCreateStopsBeforeTheSelect) {
  ScratchFolder folder;
  FakeSource source;
  source.Add(kLanguageSelect, FakeTable{.columns = {"l_code", "l_name"}, .rows = {{"1", "a"}}});
  SqliteDatabase target(folder.File("t.db"));
  // Table names in SQLite ignore case, so this lower-case table is enough to make the create
  // statement for OK_LANGUAGE fail.
  target.Execute("CREATE TABLE ok_language (x)");
  try {
    CopyTable(CopyContext{}, source, target, Language());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "OK_Language: table OK_LANGUAGE already exists");
  }
  // An empty query list proves the order: the source is not asked for anything until the target
  // table has been made.
  EXPECT_TRUE(source.queries().empty());
}

TEST(CopyTableTest, MessageIdsWrapAfter65535) {
  constexpr int kRows = 70000;
  ScratchFolder folder;
  FakeTable table{.columns = {"l_code", "l_name"}, .rows = {}};
  for (int i = 0; i < kRows; ++i)
    table.rows.push_back({std::to_string(i), "n" + std::to_string(i)});
  FakeSource source;
  source.Add(kLanguageSelect, std::move(table));
  // Nothing takes messages while the copy runs, so the channel is given kRows for both of its
  // numbers and has to hold all 70000 until the end.
  ProgressChannel channel({}, kRows, kRows);
  SqliteDatabase target(folder.File("t.db"));
  EXPECT_EQ(CopyTable(CopyContext{.progress = &channel}, source, target, Language()), kRows);
  const std::vector<ProgressMessage> messages = TakeAll(&channel);
  ASSERT_EQ(messages.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(messages[0].id, 1);
  EXPECT_EQ(messages[65534].id, 65535);
  // The id is the row number modulo 65536. Row 65535 still gets 65535, row 65536 gets 0 and row
  // 65537 gets 1, so ids repeat in a large table and cannot identify a row. The last row, 70000,
  // gets 4464.
  EXPECT_EQ(messages[65535].id, 0);
  EXPECT_EQ(messages[65535].text, "n65535");
  EXPECT_EQ(messages[65536].id, 1);
  EXPECT_EQ(messages[kRows - 1].id, (kRows % 65536));
}

TEST(CopyTableTest, CancelStopsBetweenRowsAndKeepsTheRowsBefore) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  source.Add(kLanguageSelect, FakeTable{.columns = {"l_code", "l_name"},
                                        .rows = {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}}});
  // The callback below refers to cancel and sent, so both are declared before the channel that
  // keeps it.
  std::atomic<bool> cancel{false};
  int sent = 0;
  // The reader asks for the stop when the second message arrives.
  ProgressChannel channel([&] {
    if (++sent == 2) cancel = true;
  });
  CopyContext context{.progress = &channel};
  context.cancel = &cancel;
  {
    SqliteDatabase target(path);
    // Row 2 is in the table before its message goes out. The flag set by that message is therefore
    // seen before row 3, and exactly two rows remain.
    EXPECT_THROW(CopyTable(context, source, target, Language()), CancelledError);
  }
  EXPECT_EQ(QueryTyped(path, "select L_CODE from OK_LANGUAGE"),
            (Rows{{"integer:1"}, {"integer:2"}}));
}

// The song tables: the new-song flag and the pause.

const PlanEntry& Songs() { return PlanEntryFor(PlanTable::kSongs); }
const PlanEntry& HotSongs() { return PlanEntryFor(PlanTable::kHotSongs); }

// Song() fills its values in this same order, and tests below change single cells or names by
// index: 1 is the name and 12 the input date.
const std::vector<std::string> kSourceColumns = {
    "S_Code",  "S_NAME",      "sr_num",      "sr_num2",    "s_singer1", "s_singer2",   "L_code",
    "st_code", "s_wordcount", "s_inputcode", "s_copydest", "s_count",   "s_inputdate", "s_ifnew"};

// A source row; s_ifnew is selected but never read, so it holds a value that must not show.
std::vector<std::string> Song(std::string code, std::string name, std::string date,
                              std::string count = "0") {
  // The closing "9" is what would turn up in S_IFNEW if the source's flag were copied instead of
  // worked out from the date.
  return {code, name, "0001", "", "Singer A", "", "1", "2", "3", "ABC", "D1", count, date, "9"};
}

const double kNow = OleDateFromCivil({2026, 12, 15, 12, 0, 0});

// Tests that need a real pause or a late code index take this context and change the one field, so
// the clock stays fixed for them too.
CopyContext FixedClock(ProgressChannel* channel) {
  CopyContext context{.progress = channel};
  context.song_row_pause = std::chrono::milliseconds(0);
  context.now = [] { return kNow; };
  return context;
}

TEST(CopyTableSongTest, CopiesSongsWithTheNewSongFlagFromAFixedClock) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeTable table{.columns = kSourceColumns,
                  .rows = {Song("A1", "29.9 days", "2026-11-15T14:24:00"),
                           Song("A2", "30 days", "2026-11-15T12:00:00"),
                           Song("A3", "future", "2027-01-01"), Song("A4", "no date", "")},
                  .dates = {kNow - 29.9, kNow - 30.0, kNow + 17.5, 0.0}};
  FakeSource source;
  source.Add(std::string(Songs().select), table);
  ProgressChannel channel;
  int64_t rows = 0;
  {
    SqliteDatabase target(path);
    rows = CopyTable(FixedClock(&channel), source, target, Songs());
  }
  EXPECT_EQ(rows, 4);
  EXPECT_EQ(source.queries(), (std::vector<std::string>{std::string(Songs().select)}));
  EXPECT_EQ(QueryTyped(path, "select S_Code, S_INPUTDATE, S_IFNEW from Ok_Song order by rowid"),
            (Rows{{"text:A1", "text:2026-11-15T14:24:00", "text:1"},
                  {"text:A2", "text:2026-11-15T12:00:00", "text:0"},
                  {"text:A3", "text:2027-01-01", "text:1"},
                  {"text:A4", "null:", "text:0"}}));
  // A full row shows the types: the codes, word count and play count arrive as strings and are
  // stored as integers, while "0001" keeps its zeros because its column holds text.
  EXPECT_EQ(QueryTyped(path, "select * from Ok_Song where S_Code = 'A1'"),
            (Rows{{"text:A1", "text:29.9 days", "text:0001", "null:", "text:Singer A",
                   "null:", "integer:1", "integer:2", "integer:3", "text:ABC", "text:D1",
                   "integer:0", "text:2026-11-15T14:24:00", "text:1"}}));
  const std::vector<ProgressMessage> messages = TakeAll(&channel);
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].id, 1);
  EXPECT_EQ(messages[0].text, "A1\t29.9 days");
  EXPECT_EQ(messages[3].id, 4);
  EXPECT_EQ(messages[3].text, "A4\tno date");
}

TEST(CopyTableSongTest, HotSongTableUsesItsOwnStatements) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  source.Add(std::string(HotSongs().select),
             FakeTable{.columns = kSourceColumns,
                       .rows = {Song("B1", "x", "", "50"), Song("B2", "y", "", "7")}});
  {
    SqliteDatabase target(path);
    // Without a channel the return value still counts the rows.
    EXPECT_EQ(CopyTable(FixedClock(nullptr), source, target, HotSongs()), 2);
  }
  EXPECT_EQ(QueryTyped(path, "select S_Code, S_COUNT from Ok_Song_Hot order by rowid"),
            (Rows{{"text:B1", "integer:50"}, {"text:B2", "integer:7"}}));
  EXPECT_EQ(QueryTyped(path, "select sql from sqlite_master where name = 'Ok_Song_Hot'"),
            (Rows{{std::string("text:") + std::string(HotSongs().create_statement)}}));
}

// Row by row the constraint refuses the duplicate's row; indexed after the
// rows, the index build fails and the copier names the same row.
TEST(CopyTableSongTest, DuplicateCodeEndsTheCopyAndEmptyCodesDoNotCollide) {
  for (const bool index_after_rows : {false, true}) {
    SCOPED_TRACE(index_after_rows ? "code index after the rows" : "code index row by row");
    ScratchFolder folder;
    const std::string path = folder.File("t.db");
    FakeSource source;
    // Two codes repeat here, C1 at row 4 and C2 at row 6. Both ways of indexing must report the
    // first repeat in copy order, so C1 is named even though C2 comes first in storage order.
    source.Add(std::string(Songs().select),
               FakeTable{.columns = kSourceColumns,
                         .rows = {Song("", "a", ""), Song("", "b", ""), Song("C1", "c", ""),
                                  Song("C1", "d", ""), Song("C2", "e", ""), Song("C2", "f", "")}});
    // The same rows as stored, before the copier's order: the message counts in this order.
    source.Add(
        "select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
        "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1",
        FakeTable{.columns = kSourceColumns,
                  .rows = {Song("C2", "e", ""), Song("C1", "c", ""), Song("", "a", ""),
                           Song("C1", "d", ""), Song("", "b", ""), Song("C2", "f", "")}});
    CopyContext context = FixedClock(nullptr);
    // With false the insert of row 4 is refused after three rows. With true all six rows go in and
    // the index build fails afterwards, so the copier has to find the offending row itself to give
    // the same message.
    context.code_index_after_rows = index_after_rows;
    try {
      SqliteDatabase target(path);
      CopyTable(context, source, target, Songs());
      FAIL() << "a duplicate code was accepted";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(),
                   "ok_song, row 4 in the order copied: duplicate code \"C1\" in S_Code: rows 2 "
                   "(\"c\") and 4 (\"d\") of ok_song in storage order share it (UNIQUE "
                   "constraint failed: Ok_Song.S_Code)");
      // The kind lets a caller recognise this failure without reading the message.
      EXPECT_EQ(e.kind(), ErrorKind::kDuplicateSongCode);
    }
    // Row by row, the rows before the refused one stay; after the rows, all of them.
    EXPECT_EQ(QueryTyped(path, "select count(*) from Ok_Song"),
              (Rows{{index_after_rows ? "integer:6" : "integer:3"}}));
  }
}

// Indexed after its rows (and then inserted several rows per statement,
// across the reading thread's batches), a song table is the one its create
// statement makes and row by row fills.
TEST(CopyTableSongTest, ACodeIndexBuiltAfterTheRowsIsTheTablesConstraint) {
  ScratchFolder folder;
  FakeTable table{.columns = kSourceColumns, .rows = {}};
  // 601 is prime, so no statement size between 2 and 600 divides it evenly and the last statement
  // has to be a shorter one.
  for (int i = 0; i < 601; ++i) {
    // 1009 is prime and larger than 601, so the codes are all different yet jump about: K0, K856,
    // K703. Rows 7, 57 and so on up to 557 have no code, which gives the index 12 NULLs. Every
    // third row has no date.
    table.rows.push_back(Song(i % 50 == 7 ? "" : "K" + std::to_string(i * 7919 % 1009),
                              "n" + std::to_string(i), i % 3 ? std::to_string(46300 + i % 90) : "",
                              std::to_string(i % 11)));
  }
  FakeSource source;
  source.Add(std::string(Songs().select), table);
  // Each pass adds three results, so 0 to 2 belong to the index kept row by row and 3 to 5 to the
  // one built late.
  std::vector<Rows> contents;
  for (const bool index_after_rows : {false, true}) {
    const std::string path = folder.File(index_after_rows ? "late.db" : "rows.db");
    CopyContext context = FixedClock(nullptr);
    context.code_index_after_rows = index_after_rows;
    {
      SqliteDatabase target(path);
      EXPECT_EQ(CopyTable(context, source, target, Songs()), 601);
    }
    // The rootpage column is left out, because the page where an index starts can depend on when
    // it was built.
    contents.push_back(QueryTyped(path, "select type, name, tbl_name, sql from sqlite_master"));
    contents.push_back(QueryTyped(path, "select rowid, * from Ok_Song order by rowid"));
    contents.push_back(QueryTyped(path, "select * from pragma_index_list('Ok_Song')"));
  }
  EXPECT_EQ(contents[3], contents[0]);
  EXPECT_EQ(contents[4], contents[1]);
  EXPECT_EQ(contents[5], contents[2]);
  EXPECT_EQ(contents[1].size(), 601u);
  // An index that SQLite makes for a constraint has such an automatic name and NULL as its sql,
  // where CREATE INDEX would leave its text.
  EXPECT_EQ(contents[0][1],
            (std::vector<std::string>{"text:index", "text:sqlite_autoindex_Ok_Song_1",
                                      "text:Ok_Song", "null:"}));
}

// A row that cannot be read fails the copy at that row either way, and the
// rows before it are in the table.
TEST(CopyTableSongTest, AnUnreadableRowFailsAtItsRowWhenRowsGoInSeveralPerStatement) {
  FakeTable table{.columns = kSourceColumns, .rows = {}};
  for (int i = 0; i < 300; ++i) table.rows.push_back(Song("R" + std::to_string(i), "r", ""));
  // Index 12 is s_inputdate. The rows gathered for the same statement ahead of this one must still
  // be written before the error leaves the copier.
  table.rows[269][12] = "soon";  // row 270: inside a statement's rows, in the second batch
  FakeSource source;
  source.Add(std::string(Songs().select), table);
  for (const bool index_after_rows : {false, true}) {
    SCOPED_TRACE(index_after_rows ? "code index after the rows" : "code index row by row");
    ScratchFolder folder;
    const std::string path = folder.File("t.db");
    CopyContext context = FixedClock(nullptr);
    context.code_index_after_rows = index_after_rows;
    try {
      SqliteDatabase target(path);
      CopyTable(context, source, target, Songs());
      ADD_FAILURE() << "the failure was not reported";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(),
                   "ok_song, row 270 in the order copied, column s_inputdate: 'soon' is not a "
                   "date");
    }
    // A count and a highest rowid that are both 269 mean that rows 1 to 269 are there without a
    // gap, and that nothing from row 270 on was stored.
    EXPECT_EQ(QueryTyped(path, "select count(*), max(rowid) from Ok_Song"),
              (Rows{{"integer:269", "integer:269"}}));
  }
}

TEST(CopyTableSongTest, EachRowIsFollowedByThePause) {
  ScratchFolder folder;
  FakeTable table{.columns = kSourceColumns, .rows = {}};
  for (int i = 0; i < 20; ++i) table.rows.push_back(Song("P" + std::to_string(i), "p", ""));
  FakeSource source;
  source.Add(std::string(Songs().select), table);
  CopyContext context = FixedClock(nullptr);
  // The expected 100 ms is 20 rows times 5 ms, so the final row has to be followed by a pause as
  // well.
  context.song_row_pause = std::chrono::milliseconds(5);
  SqliteDatabase target(folder.File("t.db"));
  // The clock starts after the target is opened, so the time for that does not help to reach the
  // bound.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CopyTable(context, source, target, Songs()), 20);
  // A lower bound only: the pauses add up to at least rows x pause.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(CopyTableSongTest, InputDateThatIsNoDateNamesTheColumn) {
  ScratchFolder folder;
  FakeSource source;
  source.Add(std::string(Songs().select),
             FakeTable{.columns = kSourceColumns,
                       .rows = {Song("D1", "a", "45000"), Song("D2", "b", "soon")}});
  SqliteDatabase target(folder.File("t.db"));
  try {
    CopyTable(FixedClock(nullptr), source, target, Songs());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "ok_song, row 2 in the order copied, column s_inputdate: 'soon' is not a date");
  }
}

TEST(CopyTableSongTest, MissingProgressColumnFailsTheRead) {
  ScratchFolder folder;
  FakeSource source;
  std::vector<std::string> columns = kSourceColumns;
  // With the heading gone, the values still reach the insert, but the lookup of s_name for the
  // progress text fails. It fails without a channel too, so the text is read whether or not anyone
  // receives it.
  columns[1] = "title";
  source.Add(std::string(Songs().select),
             FakeTable{.columns = columns, .rows = {Song("E1", "a", "")}});
  const std::string path = folder.File("t.db");
  try {
    SqliteDatabase target(path);
    CopyTable(FixedClock(nullptr), source, target, Songs());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "ok_song, row 1 in the order copied, column s_name: no column s_name");
  }
  // The progress text is read after the insert: the row itself was stored.
  EXPECT_EQ(QueryTyped(path, "select S_Code from ok_song"), (Rows{{"text:E1"}}));
}

}  // namespace
}  // namespace ktvcat
