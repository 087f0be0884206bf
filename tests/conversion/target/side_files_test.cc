#include "conversion/target/side_files.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/target/file_names.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs `sql` on the database at `path` and returns the first column of its rows.
std::vector<std::string> Query(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement, 0);
    rows.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
  }
  sqlite3_finalize(statement);
  return rows;
}

sqlite3* Open(const fs::path& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  return db;
}

// What a reader sees in the catalogue at `path`: the integrity check and t's rows.
std::vector<std::string> AsAReaderSeesIt(const fs::path& path) {
  sqlite3* db = Open(path);
  std::vector<std::string> seen = Query(db, "PRAGMA integrity_check");
  for (const std::string& row : Query(db, "SELECT x FROM t ORDER BY rowid")) seen.push_back(row);
  sqlite3_close(db);
  return seen;
}

// A catalogue with a write-ahead log holding committed frames (no checkpoint).
void LeaveLogWithFrames(const fs::path& target) {
  sqlite3* db = Open(target);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES ('old');",
               nullptr, nullptr, nullptr);
  int set = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &set);
  sqlite3_exec(db, "PRAGMA wal_autocheckpoint=0; INSERT INTO t VALUES ('committed in the log');",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// A catalogue and the hot journal of a writer that crashed half-way through a
// transaction that spilled pages into the file.
void LeaveHotJournal(const fs::path& target) {
  sqlite3* db = Open(target);
  sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES ('old');", nullptr, nullptr, nullptr);
  sqlite3_exec(db,
               "PRAGMA cache_size=2; BEGIN; "
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
               "INSERT INTO t SELECT hex(randomblob(200)) FROM n;",
               nullptr, nullptr, nullptr);
  const std::string file = ReadText(target);
  const std::string journal = ReadText(target.string() + "-journal");
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_GT(journal.size(), 512u);
  WriteText(target, file);
  WriteText(target.string() + "-journal", journal);
}

// SQLite applies what is beside the old catalogue to it and removes it: the
// file alone holds what a reader saw with its log or journal.
TEST(SideFilesTest, SqliteSettlesALogOrAHotJournalIntoTheOldCatalogue) {
  struct Case {
    const char* what;
    void (*leave)(const fs::path&);
    std::vector<std::string> seen;
  };
  const Case cases[] = {
      {"a log with frames", LeaveLogWithFrames, {"ok", "old", "committed in the log"}},
      {"a hot journal", LeaveHotJournal, {"ok", "old"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const fs::path target = folder.path() / "song.db";
    c.leave(target);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_GT(folder.Names().size(), 1u);
    SettleSideFiles(target);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.db"});
    // Read from a copy, so that nothing beside it could help.
    fs::copy_file(target, folder.path() / "copy.db");
    EXPECT_EQ(AsAReaderSeesIt(folder.path() / "copy.db"), c.seen);
  }
}

// Beside no file or an empty one, side files belong to no database: removed,
// as SQLite removes them beside an empty file. A journal that is not hot and
// an index without its log are removed after SQLite has settled the file.
TEST(SideFilesTest, SideFilesOfNoDatabaseAndInertOnesAreRemoved) {
  for (const char* target_bytes : {static_cast<const char*>(nullptr), "", "sqlite"}) {
    ScratchFolder folder;
    const fs::path target = folder.path() / "song.db";
    if (target_bytes == nullptr) {
      WriteText(target.string() + "-journal", "journal of a removed file");
      WriteText(target.string() + "-wal", "log");
    } else if (std::string(target_bytes).empty()) {
      WriteText(target, "");
      WriteText(target.string() + "-journal", "journal");
    } else {
      sqlite3* db = Open(target);
      sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES ('old');", nullptr, nullptr,
                   nullptr);
      sqlite3_close(db);
      WriteText(target.string() + "-journal", std::string(600, '\0'));
      WriteText(target.string() + "-shm", "index without a log");
    }
    SettleSideFiles(target);
    EXPECT_TRUE(folder.Names().empty() || folder.Names() == std::vector<std::string>{"song.db"})
        << folder.Names().size();
    EXPECT_FALSE(fs::exists(target.string() + "-journal"));
  }
}

TEST(SideFilesTest, NothingBesideTheTargetIsNothingToDo) {
  ScratchFolder folder;
  const fs::path target = folder.path() / "song.db";
  WriteText(target, "not even SQLite");
  SettleSideFiles(target);
  EXPECT_EQ(ReadText(target), "not even SQLite");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"song.db"});
}

// A target name so long that "-journal" would not fit has no side files.
TEST(SideFilesTest, NamesTooLongForSideFilesAreNothingToDo) {
  ScratchFolder folder;
  const fs::path target = folder.path() / (std::string(250, 'n') + ".db");
  SettleSideFiles(target);
  EXPECT_TRUE(folder.Names().empty());
}

// What SQLite cannot settle is refused, and nothing is touched.
TEST(SideFilesTest, WhatCannotBeSettledIsRefusedAndLeftAlone) {
  struct Case {
    const char* what;
    const char* message;
  };
  const Case cases[] = {
      {"a folder at the index's name", "song.db-shm is not a regular file"},
      {"a link at the journal's name", "song.db-journal is not a regular file"},
      {"a journal beside a file that is not SQLite", "is not an SQLite database"},
      {"a log that another program holds open", "another program has the catalogue open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    const fs::path target = folder.path() / "song.db";
    sqlite3* holder = nullptr;
    const std::string what = c.what;
    if (what == "a folder at the index's name") {
      LeaveHotJournal(target);
      fs::create_directory(target.string() + "-shm");
    } else if (what == "a link at the journal's name") {
      WriteText(target, "");
      fs::create_symlink("/nowhere", target.string() + "-journal");
    } else if (what == "a journal beside a file that is not SQLite") {
      WriteText(target, "Standard Jet DB");
      WriteText(target.string() + "-journal", "journal");
    } else {
      LeaveLogWithFrames(target);
      holder = Open(target);
      Query(holder, "SELECT count(*) FROM t");
    }
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : folder.Names()) {
      const fs::path path = folder.path() / name;
      before.emplace_back(name,
                          fs::is_regular_file(fs::symlink_status(path)) && name != "song.db-shm"
                              ? ReadText(path)
                              : "");
    }
    try {
      SettleSideFiles(target);
      ADD_FAILURE() << "settled";
    } catch (const ConversionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    if (holder != nullptr) {
      // The log is still the holder's, with its frames.
      EXPECT_EQ(Query(holder, "SELECT count(*) FROM t"), std::vector<std::string>{"2"});
      sqlite3_close(holder);
      continue;
    }
    std::vector<std::pair<std::string, std::string>> after;
    for (const std::string& name : folder.Names()) {
      const fs::path path = folder.path() / name;
      after.emplace_back(name,
                         fs::is_regular_file(fs::symlink_status(path)) && name != "song.db-shm"
                             ? ReadText(path)
                             : "");
    }
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace ktvcat
