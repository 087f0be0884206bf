// The side writer: fills the hot-song table in a private file beside the
// target from the song table's shared read, with the content the job's own
// connection gives, and leaves no file and no thread behind when it is
// stopped.

#include "conversion/job/side_table_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"
#include "conversion/job/copy_context.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/copy_table.h"
#include "conversion/query/source_database.h"
#include "conversion/sqlite/sqlite_database.h"
#include "conversion/target/file_names.h"
#include "conversion/target/temp_file.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using mdbgen::ColumnKind;
using mdbgen::DatabaseSpec;
using test_support::QueryTyped;
using test_support::Rows;
using test_support::ScratchFolder;

double FixedNow() { return OleDateFromCivil({2026, 12, 15, 12, 0, 0}); }

// A song table of `songs` rows, with repeated counts (ties settled by storage
// order), dates on both sides of the new-song limit and missing values.
void WriteSongs(const std::string& path, int songs) {
  DatabaseSpec description;
  auto text = [](const char* name) { return mdbgen::ColumnSpec{name, ColumnKind::kText}; };
  auto integer = [](const char* name) { return mdbgen::ColumnSpec{name, ColumnKind::kInteger}; };
  description.tables.push_back({"ok_song",
                                {text("S_Code"),
                                 text("S_NAME"),
                                 text("sr_num"),
                                 text("sr_num2"),
                                 text("s_singer1"),
                                 text("s_singer2"),
                                 integer("L_code"),
                                 integer("st_code"),
                                 integer("s_wordcount"),
                                 text("s_inputcode"),
                                 text("s_copydest"),
                                 {"s_count", ColumnKind::kLongInteger},
                                 {"s_inputdate", ColumnKind::kDateTime},
                                 integer("s_ifnew"),
                                 integer("s_ifused")},
                                {}});
  for (int i = 0; i < songs; ++i) {
    const std::string n = std::to_string(i);
    nlohmann::json date = nullptr;
    if (i % 5 != 0) date = i % 2 == 0 ? "2026-12-01T08:00:00" : "2025-03-01T20:30:00";
    description.tables[0].rows.push_back(
        {"S" + n, "Song " + std::to_string(i * 7919 % 101), "0001",
         i % 4 == 0 ? nlohmann::json(nullptr) : nlohmann::json("0002"),
         "Singer " + std::to_string(i % 17), "", i % 3, 2, 1 + i % 6, "I" + n, "D1", i * 31 % 50,
         date, 9, i % 9 == 0 ? 0 : 1});
  }
  mdbgen::WriteDatabase(description, path);
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

constexpr char kAllRows[] = "select rowid, * from Ok_Song_Hot order by rowid";

class SideTableWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteSongs(source_path_, 4000); }

  // The song tables' shared read, as the job sets it up.
  std::vector<std::string_view> SongSelects() {
    return {PlanEntryFor(PlanTable::kSongs).select, PlanEntryFor(PlanTable::kHotSongs).select};
  }

  ScratchFolder folder_{"side-writer"};
  const std::string source_path_ = folder_.File("songs.mdb");
  const fs::path target_ = folder_.File("catalogue.db");
};

TEST_F(SideTableWriterTest, WritesTheHotSongsAsTheJobsConnectionWouldBesideTheTarget) {
  // The job's way: both song tables on one connection, one after the other.
  const std::string one_connection = folder_.File("one.db");
  {
    SourceDatabase database(source_path_);
    SourceSelects source(database, SongSelects(), nullptr);
    SqliteDatabase target(one_connection, SqliteWriteMode::kPrivateFile);
    CopyContext context;
    context.song_row_pause = std::chrono::milliseconds(0);
    context.now = FixedNow;
    CopyTable(context, source, target, PlanEntryFor(PlanTable::kSongs));
    CopyTable(context, source, target, PlanEntryFor(PlanTable::kHotSongs));
  }
  const std::string songs_only = folder_.File("songs.db");
  SourceDatabase database(source_path_);
  SourceSelects source(database, SongSelects(), nullptr);
  {
    SideTableWriter side(target_, source, PlanEntryFor(PlanTable::kHotSongs), FixedNow);
    // The song table is copied meanwhile on the caller's connection; its select starts the read.
    SqliteDatabase target(songs_only, SqliteWriteMode::kPrivateFile);
    CopyContext context;
    context.song_row_pause = std::chrono::milliseconds(0);
    context.now = FixedNow;
    CopyTable(context, source, target, PlanEntryFor(PlanTable::kSongs));
    EXPECT_EQ(side.Wait(nullptr), test_support::CountRows(one_connection, "Ok_Song_Hot"));

    const fs::path side_file = side.path();
    EXPECT_TRUE(IsTemporaryNameFor(target_, side_file.filename().string())) << side_file;
    EXPECT_EQ(side_file.parent_path(), target_.parent_path());
    struct stat info;
    ASSERT_EQ(::stat(side_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QueryTyped(side_file.string(), kAllRows), QueryTyped(one_connection, kAllRows));
    EXPECT_EQ(
        QueryTyped(side_file.string(), "select sql from sqlite_master"),
        QueryTyped(one_connection, "select sql from sqlite_master where tbl_name = 'Ok_Song_Hot'"));
  }
  // The side file went with the writer.
  EXPECT_EQ(Names(folder_.path()), (std::vector<std::string>{"one.db", "songs.db", "songs.mdb"}));
}

TEST_F(SideTableWriterTest, StoppedOrCancelledItLeavesNoFileAndNoThread) {
  for (const bool cancel_first : {false, true}) {
    SCOPED_TRACE(cancel_first ? "cancelled while waited for" : "destroyed while waiting");
    SourceDatabase database(source_path_);
    SourceSelects source(database, SongSelects(), nullptr);
    {
      // Nobody starts the shared read: the writer waits for it until stopped.
      SideTableWriter side(target_, source, PlanEntryFor(PlanTable::kHotSongs), FixedNow);
      if (cancel_first) {
        const std::atomic<bool> cancel{true};
        EXPECT_THROW(side.Wait(&cancel), CancelledError);
      }
    }
    EXPECT_EQ(Names(folder_.path()), (std::vector<std::string>{"songs.mdb"}));
  }
}

}  // namespace
}  // namespace ktvcat
