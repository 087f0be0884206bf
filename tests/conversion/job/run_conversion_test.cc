#include "conversion/job/run_conversion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "conversion/access/page_damage.h"
#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"
#include "conversion/job/copy_plan.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/target_file.h"
#include "conversion/target/target_lock.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using mdbgen::ColumnKind;
using mdbgen::ColumnSpec;
using mdbgen::DatabaseSpec;
using mdbgen::TableSpec;
using nlohmann::json;
using test_support::CatalogueContent;
using test_support::QueryTyped;
using test_support::ReadFileBytes;
using test_support::Rows;
using test_support::ScratchFolder;

// "Now" of every run here: 2026-12-15 12:00:00 local time.
double FixedNow() { return OleDateFromCivil({2026, 12, 15, 12, 0, 0}); }

ColumnSpec Text(std::string name) { return {std::move(name), ColumnKind::kText}; }
ColumnSpec Integer(std::string name) { return {std::move(name), ColumnKind::kInteger}; }

TableSpec SongTable() {
  TableSpec songs{"ok_song",
                  {Text("S_Code"),
                   Text("S_NAME"),
                   Text("sr_num"),
                   Text("sr_num2"),
                   Text("s_singer1"),
                   Text("s_singer2"),
                   Integer("L_code"),
                   Integer("st_code"),
                   Integer("s_wordcount"),
                   Text("s_inputcode"),
                   Text("s_copydest"),
                   {"s_count", ColumnKind::kLongInteger},
                   {"s_inputdate", ColumnKind::kDateTime},
                   Integer("s_ifnew"),
                   Integer("s_ifused")},
                  {}};
  auto song = [&](const char* code, const char* name, const char* singer, int words,
                  const char* input_code, int count, json date, int used) {
    songs.rows.push_back({code, name, "0001", nullptr, singer, "", 1, 2, words, input_code, "D1",
                          count, date, 9, used});
  };
  // Song order: word count, name, first singer, input code. Hot order: count desc.
  song("S29", "Bravo", "Ann", 2, "B", 10, "2026-11-15T14:24:00", 1);  // 29.9 days old
  song("S30", "Alpha", "Bob", 2, "A", 40, "2026-11-15T12:00:00", 1);  // exactly 30 days
  song("SFU", "Alpha", "Ann", 2, "Z", 30, "2027-01-01", 1);           // in the future
  song("SNO", "Charlie", "Cid", 1, "C", 20, nullptr, 1);              // no date
  song("SOFF", "Aardvark", "Ann", 1, "A", 99, "2026-12-01", 0);       // not in use
  song("SAA", "Alpha", "Ann", 2, "Y", 5, "2020-02-29T08:15:30", 1);   // ties with SFU but Y < Z
  song("SMI", "Delta", "Dee", 3, "", 60, "2026-12-10T00:00:00", 2);   // s_ifused 2: not in use
  return songs;
}

DatabaseSpec SmallCatalogue() {
  DatabaseSpec description;
  description.tables.push_back({"OK_Language",
                                {Integer("l_code"), Text("l_name")},
                                {{2, "Cantonese"}, {1, "Mandarin"}, {3, nullptr}, {4, ""}}});
  description.tables.push_back(
      {"OK_Songer",
       {Text("SR_NUM"), Text("SR_NAME"), Text("SR_PHOTONO"), Integer("SR_WORDCOUNT"),
        Text("SR_INPUTCODE"), Integer("SR_IFSHOW"), Integer("SR_SEX"), Text("SR_SEXNAME"),
        Integer("SR_ORDER"), Integer("SRT_CODE")},
       {{"0003", "Cid", "p3.jpg", 3, "C", 1, 1, "M", 2, 1},
        {"0001", "Bob", "p1.jpg", 3, "B", 1, 1, "M", 1, 1},
        {"0002", "Ann", "p2.jpg", 3, "A", 1, 2, "F", 1, 2},
        {"0004", "Hidden", "p4.jpg", 6, "H", 0, 2, "F", 0, 2}}});
  description.tables.push_back(
      {"ok_songertype", {Integer("srt_code"), Text("srt_name")}, {{1, "Male"}, {2, "Female"}}});
  description.tables.push_back({"ok_songtype", {Integer("st_code"), Text("st_name")}, {}});
  description.tables.push_back(SongTable());
  return description;
}

// The small catalogue with `extra` more songs in use, so that both song
// tables span many pages: codes "G<i>", word counts 1 to 6, counts repeating.
DatabaseSpec LargerCatalogue(int extra) {
  DatabaseSpec description = SmallCatalogue();
  TableSpec& songs = description.tables[4];
  for (int i = 0; i < extra; ++i) {
    const std::string n = std::to_string(i);
    json date = i % 3 == 0 ? json(nullptr) : json(i % 2 ? "2026-12-01" : "2024-06-30T10:00:00");
    songs.rows.push_back({"G" + n, "Name " + std::to_string(i * 7919 % 211), "0002",
                          i % 4 ? json("0003") : json(nullptr), "Singer " + std::to_string(i % 23),
                          "", i % 3, 1 + i % 2, 1 + i % 6, "I" + n, "D" + std::to_string(i % 9),
                          i * 37 % 500, date, 9, 1});
  }
  return description;
}

class RunConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = folder_.File("catalogue.mdb");
    target_ = folder_.File("catalogue.db");
  }

  void WriteSource(const DatabaseSpec& description) { mdbgen::WriteDatabase(description, source_); }

  ConversionOptions Options() {
    ConversionOptions options;
    options.target_path = target_;
    options.source_path = source_;
    options.song_row_pause = std::chrono::milliseconds(0);
    options.now = FixedNow;
    return options;
  }

  // An old catalogue at the target, to see that a failed run leaves it as it was.
  void WriteOldTarget() { std::ofstream(target_, std::ios::binary) << OldTarget(); }

  // Runs and expects a failure whose message begins with `prefix` (or is it,
  // when `exact`), with the old target untouched and no temporary file left.
  // The failure's kind is kept in failure_kind_.
  std::string ExpectFailure(const ConversionOptions& options) {
    std::string message;
    failure_kind_ = ErrorKind::kOther;
    try {
      RunConversion(options);
      ADD_FAILURE() << "the run succeeded";
    } catch (const ConversionError& e) {
      message = e.what();
      failure_kind_ = e.kind();
    }
    EXPECT_EQ(ReadFileBytes(target_), OldTarget());
    std::vector<std::string> expected_files = {"catalogue.db"};
    if (std::filesystem::exists(source_)) expected_files.push_back("catalogue.mdb");
    EXPECT_EQ(folder_.Names(), expected_files);
    return message;
  }

  // Starts as an SQLite database does, so that a run may replace it.
  static std::string OldTarget() {
    return std::string("SQLite format 3\0", 16) +
           "the old catalogue, which must survive a failed run";
  }
  ScratchFolder folder_;
  ErrorKind failure_kind_ = ErrorKind::kOther;
  std::string source_;
  std::string target_;
};

TEST_F(RunConversionTest, SchemaIsExactlyTheCopyPlans) {
  WriteSource(SmallCatalogue());
  RunConversion(Options());
  EXPECT_EQ(
      QueryTyped(target_, "select type, name, tbl_name, rootpage, sql from sqlite_master"),
      (Rows{
          {"text:table", "text:OK_LANGUAGE", "text:OK_LANGUAGE", "integer:2",
           "text:CREATE TABLE OK_LANGUAGE (L_CODE smallint,L_NAME varchar ,Primary Key "
           "(L_CODE) ,Unique (L_CODE))"},
          {"text:index", "text:sqlite_autoindex_OK_LANGUAGE_1", "text:OK_LANGUAGE", "integer:3",
           "null:"},
          {"text:table", "text:OK_SONGER", "text:OK_SONGER", "integer:4",
           "text:CREATE TABLE OK_SONGER ( SR_NUM varchar, SR_NAME varchar, SR_PHOTONO varchar, "
           "SR_WORDCOUNT smallint, SR_INPUTCODE varchar, SR_IFSHOW varchar, SR_SEX smallint, "
           "SR_SEXNAME varchar, SR_ORDER smallint, SRT_CODE smallint )"},
          {"text:table", "text:OK_SONGERTYPE", "text:OK_SONGERTYPE", "integer:5",
           "text:CREATE TABLE [OK_SONGERTYPE] ([SRT_CODE] smallint,[SRT_NAME] varchar ,Primary "
           "Key (SRT_CODE) ,Unique (SRT_CODE))"},
          {"text:index", "text:sqlite_autoindex_OK_SONGERTYPE_1", "text:OK_SONGERTYPE", "integer:6",
           "null:"},
          {"text:table", "text:OK_SONGTYPE", "text:OK_SONGTYPE", "integer:7",
           "text:CREATE TABLE [OK_SONGTYPE] (\r\n[ST_CODE] smallint,\r\n[ST_NAME] varchar "
           ",\r\nPrimary Key (ST_CODE) ,\r\nUnique (ST_CODE))"},
          {"text:index", "text:sqlite_autoindex_OK_SONGTYPE_1", "text:OK_SONGTYPE", "integer:8",
           "null:"},
          {"text:table", "text:Ok_Song", "text:Ok_Song", "integer:9",
           "text:CREATE TABLE Ok_Song (S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
           "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code "
           "smallint,S_WORDCOUNT smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT "
           "int,S_INPUTDATE datetime,S_IFNEW varchar,UNIQUE(S_Code))"},
          {"text:index", "text:sqlite_autoindex_Ok_Song_1", "text:Ok_Song", "integer:10", "null:"},
          {"text:table", "text:Ok_Song_Hot", "text:Ok_Song_Hot", "integer:11",
           "text:CREATE TABLE Ok_Song_Hot(S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 "
           "varchar,S_Singer1 varchar,S_Singer2 varchar,L_CODE smallint,ST_Code "
           "smallint,S_WORDCOUNT smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT "
           "int,S_INPUTDATE datetime,S_IFNEW varchar,UNIQUE(S_Code))"},
          {"text:index", "text:sqlite_autoindex_Ok_Song_Hot_1", "text:Ok_Song_Hot", "integer:12",
           "null:"}}));
  // The engine's defaults: page size, text encoding, rollback journal.
  EXPECT_EQ(QueryTyped(target_, "pragma page_size"), (Rows{{"integer:4096"}}));
  EXPECT_EQ(QueryTyped(target_, "pragma encoding"), (Rows{{"text:UTF-8"}}));
  EXPECT_EQ(QueryTyped(target_, "pragma journal_mode"), (Rows{{"text:delete"}}));
}

TEST_F(RunConversionTest, LookupTablesAreFilteredAndOrderedWithTheirTypes) {
  WriteSource(SmallCatalogue());
  const ConversionResult result = RunConversion(Options());
  EXPECT_EQ(QueryTyped(target_, "select rowid, * from OK_LANGUAGE order by rowid"),
            (Rows{{"integer:1", "integer:2", "text:Cantonese"},
                  {"integer:2", "integer:1", "text:Mandarin"},
                  {"integer:3", "integer:3", "null:"},
                  {"integer:4", "integer:4", "null:"}}));
  // Only SR_IFSHOW = 1, by SR_ORDER then SR_NAME; SR_PHOTONO stays NULL.
  EXPECT_EQ(QueryTyped(target_, "select * from OK_SONGER order by rowid"),
            (Rows{{"text:0002", "text:Ann", "null:", "integer:3", "text:A", "text:1", "integer:2",
                   "text:F", "integer:1", "integer:2"},
                  {"text:0001", "text:Bob", "null:", "integer:3", "text:B", "text:1", "integer:1",
                   "text:M", "integer:1", "integer:1"},
                  {"text:0003", "text:Cid", "null:", "integer:3", "text:C", "text:1", "integer:1",
                   "text:M", "integer:2", "integer:1"}}));
  EXPECT_EQ(QueryTyped(target_, "select * from OK_SONGERTYPE order by rowid"),
            (Rows{{"integer:1", "text:Male"}, {"integer:2", "text:Female"}}));
  EXPECT_EQ(QueryTyped(target_, "select count(*) from OK_SONGTYPE"), (Rows{{"integer:0"}}));

  ASSERT_EQ(result.tables.size(), 6u);
  const std::pair<const char*, int64_t> summary[] = {{"OK_LANGUAGE", 4},   {"OK_SONGER", 3},
                                                     {"OK_SONGERTYPE", 2}, {"OK_SONGTYPE", 0},
                                                     {"Ok_Song", 5},       {"Ok_Song_Hot", 5}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(result.tables[i].name, summary[i].first);
    EXPECT_EQ(result.tables[i].rows, summary[i].second);
  }
}

TEST_F(RunConversionTest, SongTablesHoldTheSongsInUseInTheirOrdersWithTheNewFlag) {
  WriteSource(SmallCatalogue());
  RunConversion(Options());
  const Rows songs = {
      {"text:SNO", "text:Charlie", "text:0001", "null:", "text:Cid", "null:", "integer:1",
       "integer:2", "integer:1", "text:C", "text:D1", "integer:20", "null:", "text:0"},
      {"text:SAA", "text:Alpha", "text:0001", "null:", "text:Ann", "null:", "integer:1",
       "integer:2", "integer:2", "text:Y", "text:D1", "integer:5", "text:2020-02-29T08:15:30",
       "text:0"},
      {"text:SFU", "text:Alpha", "text:0001", "null:", "text:Ann", "null:", "integer:1",
       "integer:2", "integer:2", "text:Z", "text:D1", "integer:30", "text:2027-01-01", "text:1"},
      {"text:S30", "text:Alpha", "text:0001", "null:", "text:Bob", "null:", "integer:1",
       "integer:2", "integer:2", "text:A", "text:D1", "integer:40", "text:2026-11-15T12:00:00",
       "text:0"},
      {"text:S29", "text:Bravo", "text:0001", "null:", "text:Ann", "null:", "integer:1",
       "integer:2", "integer:2", "text:B", "text:D1", "integer:10", "text:2026-11-15T14:24:00",
       "text:1"},
  };
  EXPECT_EQ(QueryTyped(target_, "select * from Ok_Song order by rowid"), songs);
  // The same rows by play count, highest first.
  const Rows hot = {songs[3], songs[2], songs[0], songs[4], songs[1]};
  EXPECT_EQ(QueryTyped(target_, "select * from Ok_Song_Hot order by rowid"), hot);
}

// Names in Latin, Greek, kana, Hangul and Chinese: Access lists Latin, Greek
// and kana before Hangul and the ideographs; the ideographs by Access's
// pinyin weights under Chinese PRC (among them the Hangul's legacy codes), by
// Big5 code under Chinese Taiwan (those Big5 lacks last), by code point under
// General.
TEST_F(RunConversionTest, SongTablesOrderMixedScriptsAsAccessDoes) {
  DatabaseSpec description = SmallCatalogue();
  TableSpec& songs = description.tables.back();
  songs.rows.clear();
  auto song = [&](const char* code, const char* name, const char* singer, int count) {
    songs.rows.push_back({code, name, "0001", nullptr, singer, "", 1, 2, 2, "X", "D1", count,
                          "2026-01-01", nullptr, 1});
  };
  song("S1", "爱你", "王菲", 70);
  song("S2", "사랑", "아이유", 10);
  song("S3", "星乡丽", "Ann", 80);
  song("S4", "さくら", "森山", 30);
  song("S5", "Love", "김", 20);
  song("S6", "星さくら", "Ann", 60);
  song("S7", "ABBA", "ABBA", 50);
  song("S8", "Love", "Kim", 40);
  song("S9", "Ωmega", "Bob", 90);
  struct Case {
    uint32_t lcid;
    std::vector<std::string> song_order;  // codes by rowid
  };
  // 爱 U+7231 (ai) and 星 U+661F (xing): pinyin puts 爱 first, code point 星.
  // Under Chinese PRC 爱 weighs 812D, below 사 (legacy S9622); under Chinese
  // Taiwan 星 is Big5 AC50 (weight 8614), 爱 and 乡 (simplified) are not in
  // Big5 and come after everything.
  const Case cases[] = {
      {2052, {"S7", "S8", "S5", "S9", "S4", "S1", "S2", "S6", "S3"}},
      {1028, {"S7", "S8", "S5", "S9", "S4", "S6", "S3", "S2", "S1"}},
      {1033, {"S7", "S8", "S5", "S9", "S4", "S2", "S6", "S3", "S1"}},
  };
  const std::vector<std::string> hot_order = {"S9", "S3", "S1", "S6", "S7", "S8", "S4", "S5", "S2"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lcid);
    description.sort_order_lcid = c.lcid;
    std::filesystem::remove(source_);
    WriteSource(description);
    RunConversion(Options());
    for (const auto& [table, expected] :
         {std::pair{"Ok_Song", c.song_order}, std::pair{"Ok_Song_Hot", hot_order}}) {
      Rows rows =
          QueryTyped(target_, std::string("select S_Code from ") + table + " order by rowid");
      std::vector<std::string> codes;
      for (const auto& row : rows) codes.push_back(row.at(0).substr(5));  // "text:"
      EXPECT_EQ(codes, expected) << table;
    }
  }
}

// An Access 2010 catalogue (.accdb, version field 0x0103) converts to the
// same rows as the same catalogue saved as Jet 4.
TEST_F(RunConversionTest, AnAccess2010CatalogueConvertsLikeAJet4One) {
  const char* tables[] = {"OK_LANGUAGE", "OK_SONGER", "OK_SONGERTYPE",
                          "OK_SONGTYPE", "Ok_Song",   "Ok_Song_Hot"};
  std::vector<Rows> contents[2];
  for (const uint32_t version : {1u, 0x0103u}) {
    DatabaseSpec description = SmallCatalogue();
    description.format_version = version;
    std::filesystem::remove(source_);
    WriteSource(description);
    RunConversion(Options());
    for (const char* table : tables) {
      contents[version == 1 ? 0 : 1].push_back(
          QueryTyped(target_, std::string("select * from ") + table + " order by rowid"));
    }
  }
  EXPECT_EQ(contents[1], contents[0]);
  EXPECT_EQ(contents[1][4].size(), 5u);  // the five songs in use
}

TEST_F(RunConversionTest, ProgressAndCountersFollowTheRows) {
  WriteSource(SmallCatalogue());
  ProgressChannel channel({}, 100, 80);
  ConversionProgress counters;
  ConversionOptions options = Options();
  options.progress = &channel;
  options.counters = &counters;
  RunConversion(options);
  std::vector<ProgressMessage> messages;
  channel.TakeUpTo(1000, &messages);
  std::vector<std::string> texts;
  for (const ProgressMessage& m : messages) texts.push_back(std::to_string(m.id) + " " + m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "1 Cantonese", "2 Mandarin", "3 ", "4 ", "1 Ann", "2 Bob", "3 Cid", "1 Male",
                       "2 Female", "1 SNO\tCharlie", "2 SAA\tAlpha", "3 SFU\tAlpha", "4 S30\tAlpha",
                       "5 S29\tBravo", "1 S30\tAlpha", "2 SFU\tAlpha", "3 SNO\tCharlie",
                       "4 S29\tBravo", "5 SAA\tAlpha"}));
  EXPECT_FALSE(channel.Finished());  // the job does not close the caller's channel
  EXPECT_EQ(counters.table_index.load(), 5);
  EXPECT_EQ(counters.rows_done.load(), 5);
}

TEST_F(RunConversionTest, SeventyThousandSingersWrapTheMessageId) {
  constexpr int kSingers = 70000;
  DatabaseSpec description = SmallCatalogue();
  auto& singers = description.tables[1].rows;
  singers.clear();
  for (int i = 0; i < kSingers; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "n%05d", i);
    singers.push_back({std::to_string(i), name, nullptr, 2, "N", 1, 1, "M", 1, 1});
  }
  WriteSource(description);
  ProgressChannel channel({}, 2 * kSingers, 2 * kSingers);
  ConversionOptions options = Options();
  options.progress = &channel;
  RunConversion(options);
  std::vector<ProgressMessage> messages;
  channel.TakeUpTo(3 * kSingers, &messages);
  ASSERT_GT(messages.size(), 4u + kSingers);
  // The singers follow the four languages.
  const ProgressMessage* singer = &messages[4];
  EXPECT_EQ(singer[0].id, 1);
  EXPECT_EQ(singer[0].text, "n00000");
  EXPECT_EQ(singer[65534].id, 65535);
  EXPECT_EQ(singer[65535].id, 0);
  EXPECT_EQ(singer[65535].text, "n65535");
  EXPECT_EQ(singer[kSingers - 1].id, kSingers - 65536);
  EXPECT_EQ(singer[kSingers].id, 1);  // the next table starts again at 1
  EXPECT_EQ(QueryTyped(target_, "select count(*) from OK_SONGER"),
            (Rows{{"integer:" + std::to_string(kSingers)}}));
}

TEST_F(RunConversionTest, ReplacesAnOldTargetAndRemovesStaleTemporaryFiles) {
  WriteSource(SmallCatalogue());
  WriteOldTarget();
  std::ofstream(folder_.File(".catalogue.db.ktvcat-partial-k1lLed00")) << OldTarget();
  std::ofstream(folder_.File(".catalogue.db.ktvcat-partial")) << "";
  std::ofstream(folder_.File(".other.db.ktvcat-partial-k1lLed00")) << OldTarget();
  RunConversion(Options());
  EXPECT_EQ(QueryTyped(target_, "select count(*) from Ok_Song"), (Rows{{"integer:5"}}));
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{".other.db.ktvcat-partial-k1lLed00",
                                                       "catalogue.db", "catalogue.mdb"}));
}

// Unpaced and unwatched, the hot-song table is written on a second connection
// and moved in; watched through a progress channel, both song tables are
// written on the job's connection one after the other. The catalogues hold
// the same, and the same source and clock give the same bytes run after run.
// An unwatched run writes the hot-song table on a second connection and
// builds both song tables' code indexes after their rows; a run with a
// progress channel writes row by row on one connection. Same catalogue.
TEST_F(RunConversionTest, TwoWritersAndLateCodeIndexesGiveTheCatalogueOfOneConnection) {
  WriteSource(LargerCatalogue(6000));
  ProgressChannel channel({}, 100000, 80000);  // room for every message
  ConversionOptions one_connection = Options();
  one_connection.progress = &channel;
  RunConversion(one_connection);
  const Rows expected = CatalogueContent(target_);
  ASSERT_GT(expected.size(), 12000u);

  RunConversion(Options());
  EXPECT_EQ(CatalogueContent(target_), expected);
  EXPECT_EQ(QueryTyped(target_, "pragma integrity_check"), (Rows{{"text:ok"}}));
  const std::string bytes = ReadFileBytes(target_);
  RunConversion(Options());
  EXPECT_EQ(ReadFileBytes(target_), bytes);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"catalogue.db", "catalogue.mdb"}));
}

// The hot-song table meets the repeated code at its second row, the song
// table at its last: the message is the song table's, as on one connection.
TEST_F(RunConversionTest, ADuplicateCodeTheHotWriterMeetsFirstIsToldAsTheSongTablesDuplicate) {
  DatabaseSpec description = LargerCatalogue(3000);
  std::vector<std::vector<json>>& songs = description.tables[4].rows;
  songs[0][11] = 999998;                // S29 (Bravo): second in hot order
  std::vector<json> repeat = songs[5];  // SAA (Alpha) as a template
  repeat[0] = "S29";
  repeat[1] = "Zulu";
  repeat[8] = 99;       // the last in song order
  repeat[11] = 999999;  // the first in hot order
  songs.push_back(repeat);
  WriteSource(description);
  WriteOldTarget();
  const int in_use = 5 + 3000 + 1;
  const int stored = static_cast<int>(songs.size());
  EXPECT_EQ(ExpectFailure(Options()),
            "ok_song, row " + std::to_string(in_use) +
                " in the order copied: duplicate code \"S29\" in S_Code: rows 1 (\"Bravo\") and " +
                std::to_string(stored) +
                " (\"Zulu\") of ok_song in storage order share it (UNIQUE constraint failed: "
                "Ok_Song.S_Code)");
  EXPECT_EQ(failure_kind_, ErrorKind::kDuplicateSongCode);
}

TEST_F(RunConversionTest, ACancelWhileBothSongTablesAreWrittenKeepsTheOldTarget) {
  WriteSource(LargerCatalogue(6000));
  WriteOldTarget();
  std::atomic<bool> cancel{false};
  std::atomic<int> rows_flagged{0};
  ConversionOptions options = Options();
  options.cancel = &cancel;
  options.now = [&] {  // asked per song row, by both writers
    if (++rows_flagged == 500) cancel = true;
    return FixedNow();
  };
  EXPECT_EQ(ExpectFailure(options), "the conversion was cancelled");
  EXPECT_EQ(failure_kind_, ErrorKind::kCancelled);
}

// A run killed while both song tables were written leaves two partial files;
// the next run into the target removes both.
TEST_F(RunConversionTest, TheSideFileOfAKilledRunIsRemovedByTheNextRun) {
  WriteSource(SmallCatalogue());
  WriteOldTarget();
  const std::string side = folder_.File(".catalogue.db.ktvcat-partial-h0tS1de0");
  {
    SqliteDatabase killed(side);
    killed.Execute(PlanEntryFor(PlanTable::kHotSongs).create_statement);
  }
  std::ofstream(folder_.File(".catalogue.db.ktvcat-partial-k1lLed00")) << OldTarget();
  RunConversion(Options());
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"catalogue.db", "catalogue.mdb"}));
}

TEST_F(RunConversionTest, ASourceNamedLikeATemporaryFileIsNeverRemoved) {
  source_ = folder_.File(".catalogue.db.ktvcat-partial-s0urce00");
  WriteSource(SmallCatalogue());
  RunConversion(Options());
  EXPECT_TRUE(std::filesystem::exists(source_));
  EXPECT_EQ(QueryTyped(target_, "select count(*) from Ok_Song"), (Rows{{"integer:5"}}));
}

TEST_F(RunConversionTest, ATargetThatIsNotACatalogueIsLeftAloneUnlessReplacingAnyFile) {
  WriteSource(SmallCatalogue());
  const std::string access_file = folder_.File("other.mdb");
  std::filesystem::copy_file(source_, access_file);
  ConversionOptions options = Options();
  options.target_path = access_file;
  try {
    RunConversion(options);
    FAIL() << "an Access file was replaced";
  } catch (const NotACatalogueError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write the catalogue " + access_file +
                                         ": the file there is not an SQLite database, so it is "
                                         "left alone");
  }
  EXPECT_EQ(ReadFileBytes(access_file), ReadFileBytes(source_));
  options.replace_any_file = true;
  RunConversion(options);
  EXPECT_EQ(QueryTyped(access_file, "select count(*) from Ok_Song"), (Rows{{"integer:5"}}));
}

TEST_F(RunConversionTest, ATargetAnotherRunWritesFailsAtOnceAndIsLeftAlone) {
  WriteSource(SmallCatalogue());
  WriteOldTarget();
  const TargetLock other_run(target_, target_, false, nullptr);
  try {
    RunConversion(Options());
    FAIL() << "two runs wrote one target";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "another run is writing " + target_);
  }
  EXPECT_EQ(ReadFileBytes(target_), OldTarget());
}

TEST_F(RunConversionTest, TheNewCatalogueKeepsTheOldOnesPermissions) {
  WriteSource(SmallCatalogue());
  WriteOldTarget();
  std::filesystem::permissions(
      target_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  RunConversion(Options());
  EXPECT_EQ(std::filesystem::status(target_).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(QueryTyped(target_, "select count(*) from Ok_Song"), (Rows{{"integer:5"}}));
}

// What a failed run must say: its kind, and its message exactly, or by its
// start and the texts that follow the start.
struct ExpectedFailure {
  ErrorKind kind = ErrorKind::kOther;
  std::string exact = {};  // when not empty, the whole message
  std::string starts = {};
  std::vector<std::string> then = {};
};

// Each faulty source fails the run with its own message and kind, and leaves
// the old target as it was.
TEST_F(RunConversionTest, FaultySourceFailsAndKeepsTheOldTarget) {
  struct Case {
    const char* name;
    std::function<ExpectedFailure()> write_source;  // writes it, tells what the run must say
  } cases[] = {
      {"a song code twice",
       [&] {
         DatabaseSpec description = SmallCatalogue();
         description.tables[4].rows[3][0] = "S29";  // the fourth song repeats the first's code
         WriteSource(description);
         // S29 (Bravo) is row 5 in song order, the repeated code (Charlie) row 1; as
         // stored, Bravo is row 1 and Charlie row 4.
         return ExpectedFailure{
             ErrorKind::kDuplicateSongCode,
             "ok_song, row 5 in the order copied: duplicate code \"S29\" in S_Code: rows 1 "
             "(\"Bravo\") and 4 (\"Charlie\") of ok_song in storage order share it (UNIQUE "
             "constraint failed: Ok_Song.S_Code)"};
       }},
      {"no source file",
       [&] {
         std::filesystem::remove(source_);
         // A failure of the whole file names the file, not the table being copied.
         return ExpectedFailure{
             ErrorKind::kSourceUnreadable,
             "cannot open the Access database \"" + source_ + "\": the file does not exist"};
       }},
      {"an empty file",
       [&] {
         std::ofstream(source_, std::ios::binary | std::ios::trunc);
         return ExpectedFailure{ErrorKind::kNotAccessFile};
       }},
      {"a file of other bytes",
       [&] {
         std::ofstream(source_, std::ios::binary) << std::string(8192, 'x');
         return ExpectedFailure{ErrorKind::kNotAccessFile};
       }},
      {"no ok_songtype table",
       [&] {
         DatabaseSpec description = SmallCatalogue();
         description.tables.erase(description.tables.begin() + 3);
         WriteSource(description);
         return ExpectedFailure{
             ErrorKind::kMissingTableOrColumn, "", "ok_songtype: ", {"ok_songtype"}};
       }},
      {"no s_copydest column",
       [&] {
         DatabaseSpec description = SmallCatalogue();
         TableSpec& songs = description.tables[4];
         songs.columns.erase(songs.columns.begin() + 10);
         for (auto& row : songs.rows) row.erase(row.begin() + 10);
         WriteSource(description);
         // The conversion's own select statement is not shown.
         return ExpectedFailure{
             ErrorKind::kMissingTableOrColumn,
             "ok_song: No column \"s_copydest\" in table \"ok_song\" of \"" + source_ + "\""};
       }},
      // An interrupted copy: the file is damaged as a whole, and its message
      // names the file alone, no table, whether the cut falls between pages
      // or inside one.
      {"a copy cut short inside a page",
       [&] {
         WriteSource(SmallCatalogue());
         std::vector<uint8_t> bytes = test_support::LoadBytes(source_);
         bytes.resize(bytes.size() / 2 + 100);
         test_support::SaveBytes(source_, bytes);
         return ExpectedFailure{ErrorKind::kSourceFileDamaged, "",
                                "cannot open the Access database \"" + source_ +
                                    "\": the file is truncated (its size, "};
       }},
      {"a copy cut short between pages",
       [&] {
         mdbgen::WriteCatalogue({.songs = 2000, .seed = 1, .now = "2026-06-01T00:00:00"}, source_);
         std::vector<uint8_t> bytes = test_support::LoadBytes(source_);
         bytes.resize(bytes.size() / 2 / 4096 * 4096);
         test_support::SaveBytes(source_, bytes);
         return ExpectedFailure{
             ErrorKind::kSourceFileDamaged,
             "",
             "cannot open the Access database \"" + source_ +
                 "\": the catalogue of its tables, table \"MSysObjects\", "
                 "cannot be read: ",
             {"beyond the end of the file", "(the file is damaged or truncated)"}};
       }},
      {"a damaged song table",
       [&] {
         DatabaseSpec description = SmallCatalogue();
         for (int i = 0; i < 300; ++i) {
           description.tables[4].rows.push_back({"X" + std::to_string(i), "Extra", "0001", nullptr,
                                                 "Eve", "", 1, 2, 1, "E", "D1", i, nullptr, 9, 1});
         }
         WriteSource(description);
         std::vector<uint8_t> bytes = test_support::LoadBytes(source_);
         const test_support::TablePages songs = test_support::LargestTable(bytes);
         test_support::ZeroPage(bytes, songs.data[1]);
         test_support::SaveBytes(source_, bytes);
         return ExpectedFailure{
             ErrorKind::kSourceDamaged,
             "",
             "ok_song: cannot read table \"ok_song\" of the Access database \"" + source_ +
                 "\": its definition records 307 rows, but a full read finds ",
             {"page " + std::to_string(songs.data[1]) + ", listed among its data pages"}};
       }},
      // A copied column whose values cannot be read (here s_copydest as a
      // multi-value field of an Access 2007 file) fails the run by name.
      {"an unreadable column",
       [&] {
         DatabaseSpec description = SmallCatalogue();
         description.format_version = 2;
         TableSpec& songs = description.tables[4];
         songs.columns[10].kind = ColumnKind::kComplex;
         for (auto& row : songs.rows) row[10] = 1;
         WriteSource(description);
         return ExpectedFailure{ErrorKind::kUnusableColumnType,
                                "",
                                "",
                                {"cannot read table \"ok_song\"",
                                 "column \"s_copydest\": it is an attachment or multi-value "
                                 "field"}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ExpectedFailure expected = c.write_source();
    WriteOldTarget();
    const std::string message = ExpectFailure(Options());
    EXPECT_EQ(failure_kind_, expected.kind) << message;
    if (!expected.exact.empty()) {
      EXPECT_EQ(message, expected.exact);
    }
    EXPECT_TRUE(message.starts_with(expected.starts)) << message;
    for (const std::string& text : expected.then) {
      EXPECT_NE(message.find(text, expected.starts.size()), std::string::npos) << message;
    }
  }
}

// The source is saved over when the first row has been copied: by a new file
// renamed into place, or by rewriting the same file.
TEST_F(RunConversionTest, SourceSavedOverDuringTheRunFailsAndKeepsTheOldTarget) {
  struct Case {
    const char* name;
    void (*save)(const std::string& source, const std::string& folder);
    const char* change;
  } cases[] = {
      {"renamed into place",
       [](const std::string& source, const std::string& folder) {
         mdbgen::WriteDatabase(SmallCatalogue(), folder + "/new.mdb");
         std::filesystem::rename(folder + "/new.mdb", source);
       },
       "another file took its place"},
      {"rewritten in place",
       [](const std::string& source, const std::string&) {
         std::vector<uint8_t> bytes = test_support::LoadBytes(source);
         std::ofstream(source, std::ios::binary | std::ios::trunc | std::ios::in | std::ios::out)
             .write(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<std::streamsize>(bytes.size()));
       },
       "it was modified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSource(SmallCatalogue());
    // Dated back, so that the save shows in the file's times at any timestamp granularity.
    const timespec old_times[2] = {{1577836800, 0}, {1577836800, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, source_.c_str(), old_times, 0), 0);
    WriteOldTarget();
    bool saved = false;
    ProgressChannel channel([&] {
      if (saved) return;
      saved = true;
      c.save(source_, folder_.path().string());
    });
    ConversionOptions options = Options();
    options.progress = &channel;
    EXPECT_EQ(ExpectFailure(options), "the source database \"" + source_ +
                                          "\" changed during the run (" + c.change +
                                          "), so what was read may mix two versions of it; run "
                                          "again once it is no longer being written");
    EXPECT_EQ(failure_kind_, ErrorKind::kSourceChanged);
    EXPECT_TRUE(saved);
  }
}

// Each fault of a source that a user must mend in Access has its own kind, and
// its message names the table, column and type found, never the text of the
// conversion's select statements.
TEST_F(RunConversionTest, SourceFaultsHaveTheirKindAndNoStatementText) {
  struct Case {
    const char* what;
    void (*spoil)(DatabaseSpec& description);
    ErrorKind kind;
    const char* message;  // after the file name
  };
  const Case cases[] = {
      {"a language code twice", [](DatabaseSpec& d) { d.tables[0].rows[1][0] = 2; },
       ErrorKind::kDuplicateCode,
       "OK_Language, row 2 in the order copied: duplicate code \"2\" in L_CODE"},
      {"a singer type code twice", [](DatabaseSpec& d) { d.tables[2].rows[1][0] = 1; },
       ErrorKind::kDuplicateCode,
       "ok_songertype, row 2 in the order copied: duplicate code \"1\" in SRT_CODE"},
      {"s_ifused stored as Text",
       [](DatabaseSpec& d) {
         d.tables[4].columns[14].kind = ColumnKind::kText;
         for (auto& row : d.tables[4].rows) row[14] = std::to_string(row[14].get<int>());
       },
       ErrorKind::kUnusableColumnType,
       "ok_song: Data type mismatch in criteria expression. In table \"ok_song\" of \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DatabaseSpec description = SmallCatalogue();
    c.spoil(description);
    WriteSource(description);
    WriteOldTarget();
    const std::string message = ExpectFailure(Options());
    EXPECT_EQ(failure_kind_, c.kind) << message;
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    EXPECT_EQ(message.find("select"), std::string::npos) << message;
  }
}

TEST_F(RunConversionTest, MissingTargetFolderFails) {
  WriteSource(SmallCatalogue());
  ConversionOptions options = Options();
  options.target_path = folder_.File("no/such/folder/catalogue.db");
  try {
    RunConversion(options);
    FAIL() << "the run succeeded";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "cannot write the catalogue " + options.target_path +
                                         ": the folder " + folder_.File("no/such/folder") +
                                         " does not exist");
    EXPECT_EQ(e.kind(), ErrorKind::kTargetFolderNotWritable);
  }
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"catalogue.mdb"}));
}

TEST_F(RunConversionTest, TargetThatIsTheSourceIsRefused) {
  WriteSource(SmallCatalogue());
  const std::string before = ReadFileBytes(source_);
  ConversionOptions options = Options();
  options.target_path = source_;
  try {
    RunConversion(options);
    FAIL() << "the source was overwritten";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()), "the target " + source_ +
                                         " is the same file as the source database " + source_ +
                                         ", which would be overwritten; choose another target "
                                         "file");
  }
  EXPECT_EQ(ReadFileBytes(source_), before);
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"catalogue.mdb"}));
}

TEST_F(RunConversionTest, CancelledRunKeepsTheOldTarget) {
  WriteSource(SmallCatalogue());
  WriteOldTarget();
  std::atomic<bool> cancel{false};
  ProgressChannel channel([&] { cancel = true; });  // stop at the first row
  ConversionOptions options = Options();
  options.cancel = &cancel;
  options.progress = &channel;
  EXPECT_EQ(ExpectFailure(options), "the conversion was cancelled");
  EXPECT_EQ(failure_kind_, ErrorKind::kCancelled);
}

TEST_F(RunConversionTest, TargetThatIsNotARegularFileFailsBeforeAnyWork) {
  WriteSource(SmallCatalogue());
  const std::string pipe = folder_.File("pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  ConversionOptions options = Options();
  options.target_path = pipe;
  try {
    RunConversion(options);
    FAIL() << "the run succeeded";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot write the catalogue " + pipe + ": it is a FIFO (named pipe), not a file");
  }
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"catalogue.mdb", "pipe"}));
}

TEST_F(RunConversionTest, LinkedTargetIsReplacedBehindTheLink) {
  WriteSource(SmallCatalogue());
  WriteOldTarget();
  const std::string link = folder_.File("link.db");
  std::filesystem::create_symlink(target_, link);
  ConversionOptions options = Options();
  options.target_path = link;
  RunConversion(options);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(QueryTyped(target_, "select count(*) from Ok_Song_Hot"), (Rows{{"integer:5"}}));
}

}  // namespace
}  // namespace ktvcat
