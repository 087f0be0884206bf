#include "conversion/job/copy_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/job/sqlite_database.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using testing::QueryTyped;
using testing::Rows;
using testing::ScratchFolder;

std::vector<std::string> Strings(std::span<const std::string_view> views) {
  return {views.begin(), views.end()};
}

TEST(CopyPlanTest, LookupEntriesInOrder) {
  const auto lookups = LookupTables();
  ASSERT_EQ(lookups.size(), 4u);
  EXPECT_EQ(lookups[0].create_statement,
            "CREATE TABLE OK_LANGUAGE (L_CODE smallint,L_NAME varchar ,Primary Key (L_CODE) "
            ",Unique (L_CODE))");
  EXPECT_EQ(lookups[0].table_name, "OK_Language");
  EXPECT_EQ(Strings(lookups[0].columns), (std::vector<std::string>{"l_code", "l_name"}));
  EXPECT_TRUE(lookups[0].order_by.empty());
  EXPECT_EQ(lookups[0].filter, "");

  EXPECT_EQ(lookups[1].create_statement,
            "CREATE TABLE OK_SONGER ( SR_NUM varchar, SR_NAME varchar, SR_PHOTONO varchar, "
            "SR_WORDCOUNT smallint, SR_INPUTCODE varchar, SR_IFSHOW varchar, SR_SEX smallint, "
            "SR_SEXNAME varchar, SR_ORDER smallint, SRT_CODE smallint )");
  EXPECT_EQ(lookups[1].table_name, "OK_Songer");
  EXPECT_EQ(
      Strings(lookups[1].columns),
      (std::vector<std::string>{"SR_NUM", "SR_NAME", "SR_WORDCOUNT", "SR_INPUTCOdE", "SR_IFSHOW",
                                "SR_SEX", "SR_SEXNAME", "SR_ORDER", "SRT_CODE"}));
  EXPECT_EQ(Strings(lookups[1].order_by), (std::vector<std::string>{"SR_ORDER,SR_NAME"}));
  EXPECT_EQ(lookups[1].filter, " SR_IfShow=1");

  EXPECT_EQ(lookups[2].create_statement,
            "CREATE TABLE [OK_SONGERTYPE] ([SRT_CODE] smallint,[SRT_NAME] varchar ,Primary Key "
            "(SRT_CODE) ,Unique (SRT_CODE))");
  EXPECT_EQ(lookups[2].table_name, "ok_songertype");
  EXPECT_EQ(Strings(lookups[2].columns), (std::vector<std::string>{"srt_code", "srt_name"}));

  EXPECT_EQ(lookups[3].create_statement,
            "CREATE TABLE [OK_SONGTYPE] (\r\n[ST_CODE] smallint,\r\n[ST_NAME] varchar ,\r\n"
            "Primary Key (ST_CODE) ,\r\nUnique (ST_CODE))");
  EXPECT_EQ(lookups[3].table_name, "ok_songtype");
  EXPECT_EQ(Strings(lookups[3].columns), (std::vector<std::string>{"st_code", "st_name"}));
  for (int i : {2, 3}) {
    EXPECT_TRUE(lookups[i].order_by.empty());
    EXPECT_EQ(lookups[i].filter, "");
  }
}

TEST(CopyPlanTest, SongEntriesInOrder) {
  const auto songs = SongTables();
  ASSERT_EQ(songs.size(), 2u);
  const std::string columns =
      "(S_Code varchar,S_NAME varchar,SR_Num varchar,SR_Num2 varchar,S_Singer1 "
      "varchar,S_Singer2 varchar,L_CODE smallint,ST_Code smallint,S_WORDCOUNT "
      "smallint,S_INPUTCODE varchar,S_CopyDest varchar,S_COUNT int,S_INPUTDATE "
      "datetime,S_IFNEW varchar,UNIQUE(S_Code))";
  const std::string select =
      "select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
      "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by ";
  EXPECT_EQ(songs[0].create_statement, "CREATE TABLE Ok_Song " + columns);
  EXPECT_EQ(songs[0].column_discovery_query, "select * from ok_song");
  EXPECT_EQ(songs[0].insert_prefix, "insert into ok_song (");
  EXPECT_EQ(songs[0].source_query, select + "S_WordCount,S_Name,S_Singer1 ,s_inputcode");
  EXPECT_EQ(songs[1].create_statement, "CREATE TABLE Ok_Song_Hot" + columns);
  EXPECT_EQ(songs[1].column_discovery_query, "select * from Ok_Song_Hot");
  EXPECT_EQ(songs[1].insert_prefix, "insert into Ok_Song_Hot (");
  EXPECT_EQ(songs[1].source_query, select + "S_COUNT desc");
}

TEST(CopyPlanTest, CreateStatementsAreKeptVerbatimAndGiveTheDeclaredColumns) {
  ScratchFolder folder;
  const std::string path = folder.File("plan.db");
  std::vector<std::string> song_columns[2];
  {
    SqliteDatabase db(path);
    for (const LookupTableEntry& entry : LookupTables()) db.Execute(entry.create_statement);
    for (int i = 0; i < 2; ++i) {
      db.Execute(SongTables()[i].create_statement);
      song_columns[i] = db.ResultColumnNames(SongTables()[i].column_discovery_query);
    }
  }
  Rows expected;
  for (const LookupTableEntry& entry : LookupTables()) {
    expected.push_back(
        {"text:" + std::string(entry.target_table), "text:" + std::string(entry.create_statement)});
  }
  for (const SongTableEntry& entry : SongTables()) {
    expected.push_back(
        {"text:" + std::string(entry.target_table), "text:" + std::string(entry.create_statement)});
  }
  EXPECT_EQ(QueryTyped(path, "select name, sql from sqlite_master where type = 'table'"), expected);
  const std::vector<std::string> names = {
      "S_Code",  "S_NAME",      "SR_Num",      "SR_Num2",    "S_Singer1", "S_Singer2",   "L_CODE",
      "ST_Code", "S_WORDCOUNT", "S_INPUTCODE", "S_CopyDest", "S_COUNT",   "S_INPUTDATE", "S_IFNEW"};
  EXPECT_EQ(song_columns[0], names);
  EXPECT_EQ(song_columns[1], names);
  EXPECT_EQ(kCopyPlanSize, 6);
}

}  // namespace
}  // namespace ktvcat
