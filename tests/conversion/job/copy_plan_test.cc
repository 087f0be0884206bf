#include "conversion/job/copy_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/sqlite/sqlite_database.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::QueryTyped;
using test_support::Rows;
using test_support::ScratchFolder;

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
