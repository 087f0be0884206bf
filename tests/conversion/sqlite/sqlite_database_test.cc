/*
 * Drives SqliteDatabase and its statements against real files in scratch folders: opening,
 * binding, stepping, errors, transactions, write modes, cancelling and schema edits. A database
 * opens its file at the first statement, so settings such as the cancel flag can be given before
 * that, and open errors surface from Execute. Statements come from Prepare, are bound by 1-based
 * position and can be run again. Many tests then read the file back by path with QueryTyped, which
 * gives each value as "type:value", so they check what was stored and not just what the connection
 * reports.
 */
#include "conversion/sqlite/sqlite_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "conversion/base/error.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::QueryTyped;
using test_support::ReadFileBytes;
using test_support::Rows;
using test_support::ScratchFolder;

// SQLite takes process-wide options only before it initialises, and the job's
// first SQLite call is the temporary file's question about path lengths. Run
// in a fresh process (a death test re-runs the binary), as a conversion is.
TEST(SqliteDatabaseTest, ProcessOptionsAreSetBeforeTheFirstCallInitialisesSqlite) {
  // The "fast" style would only fork, and the child would inherit an SQLite that earlier tests in
  // this process had already initialised.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchFolder folder("sqlite-options");
  const std::string path = folder.File("options.db");
  // The exit code tells which step failed: 2 for the path length, 1 for memory statistics still
  // being counted. An open database holds memory, so a count of 0 means that counting is off.
  EXPECT_EXIT(
      {
        if (SqliteLongestPathname() < 256) std::_Exit(2);
        SqliteDatabase database(path, SqliteWriteMode::kPrivateFile);
        database.Execute("CREATE TABLE t (a varchar)");
        // Without memory statistics SQLite counts nothing.
        std::_Exit(sqlite3_memory_used() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SqliteDatabaseTest, OpensTheFileAtTheFirstStatementOnly) {
  ScratchFolder folder;
  const std::string path = folder.File("a.db");
  // Constructing only notes the path; the two checks below would fail if it touched the disk.
  SqliteDatabase db(path);
  EXPECT_FALSE(db.is_open());
  EXPECT_FALSE(std::filesystem::exists(path));
  db.Execute("CREATE TABLE t (x)");
  EXPECT_TRUE(db.is_open());
  EXPECT_TRUE(std::filesystem::exists(path));
}

struct BindCase {
  const char* declared_type;
  const char* text;
  // A null has nothing after the colon: "null:".
  const char* stored;  // "typeof:value"
};

TEST(SqliteDatabaseTest, BindsTextAsUtf8EmptyAsNullAndFollowsAffinity) {
  const BindCase cases[] = {
      {"varchar", "abc", "text:abc"},
      {"varchar", "", "null:"},
      {"varchar", "12", "text:12"},
      {"smallint", "12", "integer:12"},
      {"smallint", "-7", "integer:-7"},
      {"smallint", "", "null:"},
      {"smallint", "x1", "text:x1"},
      {"int", "4000000000", "integer:4000000000"},
      {"datetime", "2024-05-01T10:00:00", "text:2024-05-01T10:00:00"},
      {"varchar", "\xE6\xAD\x8C \xF0\x9F\x8E\xA4", "text:\xE6\xAD\x8C \xF0\x9F\x8E\xA4"},
  };
  ScratchFolder folder;
  const std::string path = folder.File("bind.db");
  {
    SqliteDatabase db(path);
    int n = 0;
    for (const BindCase& c : cases) {
      // Both loops number the tables from 0 in the order of the cases, so t3 holds the fourth
      // case, smallint "12", when it is read back.
      const std::string table = "t" + std::to_string(n++);
      db.Execute("CREATE TABLE " + table + " (v " + c.declared_type + ")");
      SqliteStatement insert = db.Prepare("insert into " + table + " (v ) values (? )");
      const std::string text = c.text;
      // Text is bound whatever the declared type; the column's affinity then decides. "12" stays
      // text in a varchar and becomes an integer in a smallint, while "x1" stays text in both
      // kinds because it is no number.
      insert.BindText(1, text);
      insert.Run();
    }
    // Each insert statement went out of scope at the end of its pass, so none is outstanding when
    // the database closes.
    db.Close();
  }
  int n = 0;
  for (const BindCase& c : cases) {
    const std::string table = "t" + std::to_string(n++);
    EXPECT_EQ(QueryTyped(path, "select v from " + table), (Rows{{c.stored}}))
        << c.declared_type << " <- '" << c.text << "'";
  }
}

TEST(SqliteDatabaseTest, BindsIntegersAs64BitAndAsTextInVarchar) {
  ScratchFolder folder;
  const std::string path = folder.File("int.db");
  {
    SqliteDatabase db(path);
    db.Execute("CREATE TABLE t (flag varchar, n int)");
    SqliteStatement insert = db.Prepare("insert into t (flag,n ) values (?,? )");
    // The second numbers do not fit in 32 bits, so a bind that narrowed them would show.
    const int64_t values[][2] = {{1, -5000000000}, {0, 9223372036854775807}};
    for (const auto& v : values) {
      // The flag is bound as an integer, but the varchar column's text affinity stores 1 as the
      // text "1".
      insert.BindInt64(1, v[0]);
      insert.BindInt64(2, v[1]);
      insert.Run();  // the statement is reused
    }
  }
  EXPECT_EQ(QueryTyped(path, "select flag, n from t order by rowid"),
            (Rows{{"text:1", "integer:-5000000000"}, {"text:0", "integer:9223372036854775807"}}));
}

// A column of INTEGER affinity stores the same value and type whether its
// text is bound as text or through BindColumnText, which binds the decimal
// text of an integer as that integer; any other text stays text, and SQLite
// converts it as before.
TEST(SqliteDatabaseTest, IntegerTextsBoundAsIntegersStoreWhatTheirTextsStore) {
  // The first six are the texts of integers, both 64-bit limits included. The rest are near misses
  // that BindColumnText must leave as text for SQLite to judge.
  const char* const texts[] = {"0",
                               "7",
                               "-3",
                               "32767",
                               "9223372036854775807",
                               "-9223372036854775808",
                               "01",
                               "+1",
                               " 1",
                               "1 ",
                               "1.0",
                               "-0",
                               "9223372036854775808",
                               "",
                               "x1",
                               "1e3"};
  ScratchFolder folder;
  const std::string path = folder.File("integers.db");
  {
    SqliteDatabase db(path);
    // text_bound is the yardstick: it takes the plain text and lets SQLite convert it.
    // column_bound and n must end up the same.
    db.Execute("CREATE TABLE t (text_bound smallint, column_bound smallint, n int, name varchar)");
    SqliteStatement insert =
        db.Prepare("insert into t (text_bound,column_bound,n,name ) values (?,?,?,? )");
    for (const char* text : texts) {
      insert.BindText(1, text);
      // The last argument says whether the column has integer affinity. With true, "7" is bound as
      // the integer 7, while "01" is still bound as text.
      insert.BindColumnText(2, text, true);
      insert.BindColumnText(3, text, true);
      insert.BindColumnText(4, text, false);  // a text column keeps its text
      insert.Run();
    }
  }
  // typeof and quote are joined into one text, so type and value are compared together and
  // QueryTyped puts its own "text:" in front: 7 reads as "text:integer:7". The name column is read
  // as it is.
  const Rows stored = QueryTyped(path,
                                 "select typeof(text_bound) || ':' || quote(text_bound), "
                                 "typeof(column_bound) || ':' || quote(column_bound), "
                                 "typeof(n) || ':' || quote(n), name from t order by rowid");
  // The loop pairs row k with texts[k], so a missing row has to end the test here.
  ASSERT_EQ(stored.size(), std::size(texts));
  for (size_t k = 0; k < stored.size(); ++k) {
    EXPECT_EQ(stored[k][1], stored[k][0]) << "'" << texts[k] << "'";
    EXPECT_EQ(stored[k][2], stored[k][0]) << "'" << texts[k] << "'";
    EXPECT_EQ(stored[k][3], texts[k][0] == '\0' ? "null:" : "text:" + std::string(texts[k]));
  }
  // What the texts are stored as: integers, reals and texts among them.
  EXPECT_EQ(stored[0][0], "text:integer:0");
  EXPECT_EQ(stored[6][0], "text:integer:1");   // "01"
  EXPECT_EQ(stored[10][0], "text:integer:1");  // "1.0"
  EXPECT_EQ(stored[11][0], "text:integer:0");  // "-0"
  // One more than the largest 64-bit integer: it cannot be stored as an integer, so affinity makes
  // it a real.
  EXPECT_EQ(stored[12][0], "text:real:9.2233720368547758078e+18");
  EXPECT_EQ(stored[14][0], "text:text:'x1'");
}

TEST(SqliteDatabaseTest, ReportsSqliteMessages) {
  ScratchFolder folder;
  SqliteDatabase db(folder.File("e.db"));
  db.Execute("CREATE TABLE Ok_Song (S_Code varchar,UNIQUE(S_Code))");
  // SQLite ignores case in table names, so this reaches Ok_Song. The constraint message below
  // gives the spelling of the CREATE TABLE.
  SqliteStatement insert = db.Prepare("insert into ok_song (S_Code ) values (? )");
  insert.BindText(1, "A1");
  insert.Run();
  try {
    // Nothing is bound again: "A1" is still in place from the first run, which is what makes this
    // a duplicate.
    insert.Run();
    FAIL() << "a duplicate key was accepted";
  } catch (const UniqueConstraintError& e) {
    EXPECT_STREQ(e.what(), "UNIQUE constraint failed: Ok_Song.S_Code");
  }
  try {
    db.Execute("CREATE TABLE ok_song (x)");
    FAIL() << "a second table of the same name was created";
  } catch (const ConversionError& e) {
    // Here the message repeats the spelling of the failing statement, not that of the existing
    // table.
    EXPECT_STREQ(e.what(), "table ok_song already exists");
  }
  // A syntax error is reported by Prepare, before there is a statement to bind or run.
  EXPECT_THROW(db.Prepare("selct 1"), ConversionError);
}

TEST(SqliteDatabaseTest, StepsThroughRowsAndReadsTheirTypesAndValues) {
  ScratchFolder folder;
  const std::string path = folder.File("r.db");
  {
    // The writing connection ends with this block, before the file is opened again read-only.
    SqliteDatabase db(path);
    db.Execute("create table t (a, b)");
    db.Execute("insert into t values (12, 'x'), (1.5, NULL)");
  }
  SqliteDatabase db(path, SqliteWriteMode::kReadOnly);
  SqliteStatement rows = db.Prepare("select a, b from t order by rowid");
  // The column reads below need a current row, so a failed step has to end the test.
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.ColumnType(0), SqliteType::kInteger);
  EXPECT_EQ(rows.ColumnInt64(0), 12);
  EXPECT_EQ(rows.ColumnText(1), "x");
  ASSERT_TRUE(rows.Step());
  EXPECT_EQ(rows.ColumnDouble(0), 1.5);
  EXPECT_EQ(rows.ColumnType(1), SqliteType::kNull);
  // A null reads as empty text, so only ColumnType tells it from a stored empty string.
  EXPECT_EQ(rows.ColumnText(1), "");
  EXPECT_FALSE(rows.Step());
  ASSERT_TRUE(rows.Step()) << "a finished statement starts again";
  // Read-only: nothing can be written.
  EXPECT_THROW(db.Execute("insert into t values (3, 'y')"), ConversionError);
}

TEST(SqliteDatabaseTest, ReportsAFileThatCannotBeOpened) {
  ScratchFolder folder;
  const std::string path = folder.File("missing/folder/x.db");
  // No error yet: the missing folder is noticed when Execute opens the file.
  SqliteDatabase db(path);
  try {
    db.Execute("CREATE TABLE t (x)");
    FAIL() << "opened a file in a missing folder";
  } catch (const ConversionError& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot open the SQLite database " + path + ": unable to open database file");
  }
}

TEST(SqliteDatabaseTest, DiscoversTheColumnsOfANewTableAsDeclared) {
  ScratchFolder folder;
  SqliteDatabase db(folder.File("c.db"));
  db.Execute("CREATE TABLE Ok_Song_Hot(S_Code varchar,S_NAME varchar,SR_Num varchar)");
  // The names come from the statement itself, so the table needs no rows, and they keep their
  // declared spelling.
  EXPECT_EQ(db.ResultColumnNames("select * from Ok_Song_Hot"),
            (std::vector<std::string>{"S_Code", "S_NAME", "SR_Num"}));
}

TEST(SqliteDatabaseTest, TransactionsCommitTheirRows) {
  ScratchFolder folder;
  const std::string path = folder.File("tx.db");
  SqliteDatabase db(path);
  db.Execute("CREATE TABLE t (x)");
  db.BeginTransaction();
  EXPECT_THROW(db.BeginTransaction(), ConversionError);  // no nesting
  db.Execute("insert into t (x ) values (1 )");
  db.CommitTransaction();
  EXPECT_THROW(db.CommitTransaction(), ConversionError);  // nothing left to commit
  // QueryTyped gets the path and not db, so it sees the row because the commit has put it in the
  // file, although db is still open.
  EXPECT_EQ(QueryTyped(path, "select x from t"), (Rows{{"integer:1"}}));
}

// The statements of a small catalogue, once per write mode.
void BuildSample(const std::string& path, SqliteWriteMode mode) {
  SqliteDatabase db(path, mode);
  db.Execute(
      "CREATE TABLE OK_LANGUAGE (L_CODE smallint,L_NAME varchar ,Primary Key (L_CODE) ,Unique "
      "(L_CODE))");
  db.Execute("CREATE TABLE Ok_Song (S_Code varchar,S_NAME varchar,UNIQUE(S_Code))");
  db.BeginTransaction();
  {
    // The block ends the statement before the transaction is committed.
    SqliteStatement insert = db.Prepare("insert into OK_Language (l_code,l_name ) values (?,? )");
    for (int i = 0; i < 300; ++i) {
      const std::string code = std::to_string(i);
      const std::string name = "language " + code;
      insert.BindText(1, code);
      insert.BindText(2, name);
      insert.Run();
    }
  }
  db.CommitTransaction();
  db.BeginTransaction();
  {
    SqliteStatement insert = db.Prepare("insert into ok_song (S_Code,S_NAME ) values (?,? )");
    for (int i = 0; i < 5000; ++i) {
      // 7919 shares no factor with 5000, so the 5000 codes are all different but arrive out of
      // order: S0, S2919, S838. The unique index therefore gets inserts in its middle, not just at
      // its end.
      const std::string code = "S" + std::to_string(i * 7919 % 5000);
      // Lengths run from 1 to 97 and letters from a to z, so rows differ in size: i = 100 gives
      // "wwww".
      const std::string name(i % 97 + 1, static_cast<char>('a' + i % 26));
      insert.BindText(1, code);
      insert.BindText(2, name);
      insert.Run();
    }
  }
  db.CommitTransaction();
  db.Close();
}

TEST(SqliteDatabaseTest, PrivateFileModeWritesTheSameFileAsTheDefaults) {
  ScratchFolder folder;
  const std::string plain = folder.File("plain.db");
  const std::string fast = folder.File("fast.db");
  BuildSample(plain, SqliteWriteMode::kDefaults);
  BuildSample(fast, SqliteWriteMode::kPrivateFile);

  const std::string plain_bytes = ReadFileBytes(plain);
  const std::string fast_bytes = ReadFileBytes(fast);
  // Two files that both came back empty would compare as equal, so the size is checked first.
  ASSERT_GE(plain_bytes.size(), 100u);
  // The 100-byte header: page size, encoding, format numbers, change counter.
  EXPECT_EQ(plain_bytes.substr(0, 100), fast_bytes.substr(0, 100));
  // Header and schema are compared ahead of the whole bytes, so a failure shows which part
  // differs.
  EXPECT_EQ(QueryTyped(plain, "select type, name, tbl_name, rootpage, sql from sqlite_master"),
            QueryTyped(fast, "select type, name, tbl_name, rootpage, sql from sqlite_master"));
  // Write-ahead logging is recorded in the file itself, so a file left in that mode would answer
  // "wal" here.
  EXPECT_EQ(QueryTyped(fast, "pragma journal_mode"), (Rows{{"text:delete"}}));
  EXPECT_EQ(QueryTyped(fast, "pragma page_size"), (Rows{{"integer:4096"}}));
  EXPECT_EQ(QueryTyped(fast, "pragma encoding"), (Rows{{"text:UTF-8"}}));
  // Nothing else differs either: the pages are the same.
  EXPECT_TRUE(plain_bytes == fast_bytes);
  // No journal is left beside the private file.
  EXPECT_FALSE(std::filesystem::exists(fast + "-journal"));
}

// A statement that runs for seconds without a flag: a count to 200 million.
constexpr char kLongStatement[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000000) "
    "SELECT count(*) FROM n";

TEST(SqliteDatabaseTest, AStatementStopsWhenTheCancelFlagIsSet) {
  ScratchFolder folder;
  // Declared before the database, which is given its address, so that the flag outlives it.
  std::atomic<bool> cancel{false};
  SqliteDatabase db(folder.File("cancel.db"), SqliteWriteMode::kPrivateFile);
  db.StopWhen(&cancel);  // before the file is opened: taken at the opening
  db.Execute("CREATE TABLE t (x)");
  db.Execute("INSERT INTO t VALUES (1)");  // runs while the flag is clear
  // The flag goes up after 50 ms, while the count below still has seconds to run, so the statement
  // is stopped midway and not refused at its start.
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel.store(true);
  });
  EXPECT_THROW(db.Execute(kLongStatement), CancelledError);
  canceller.join();
  // The connection stays usable once the flag is taken away, and kept its rows.
  db.StopWhen(nullptr);
  // The flag is still true; the insert succeeds because StopWhen(nullptr) has detached it.
  EXPECT_NO_THROW(db.Execute("INSERT INTO t VALUES (2)"));
  db.Close();
  EXPECT_EQ(QueryTyped(folder.File("cancel.db"), "select x from t order by x"),
            (Rows{{"integer:1"}, {"integer:2"}}));
}

TEST(SqliteDatabaseTest, SchemaRowsAreWritableOnlyWhileAllowedAndAreReadAgain) {
  ScratchFolder folder;
  const std::string path = folder.File("schema.db");
  SqliteDatabase db(path, SqliteWriteMode::kPrivateFile);
  db.Execute("CREATE TABLE t (x varchar)");
  // No WHERE is needed, as t is the schema's single row. The table is still empty, so changing the
  // type of x leaves no stored value at odds with it.
  constexpr char kRename[] = "UPDATE sqlite_schema SET sql = 'CREATE TABLE t (x integer)'";
  EXPECT_THROW(db.Execute(kRename), ConversionError);
  db.SetSchemaWritable(true);
  db.Execute(kRename);
  // Switched off again before the next attempt, which shows that the permission ends and does not
  // last as long as the connection.
  db.SetSchemaWritable(false);
  EXPECT_THROW(db.Execute(kRename), ConversionError);
  // The connection reads the changed schema: "7" is now stored with integer affinity.
  db.Execute("INSERT INTO t VALUES ('7')");
  db.Close();
  EXPECT_EQ(QueryTyped(path, "select x from t"), (Rows{{"integer:7"}}));
  EXPECT_EQ(QueryTyped(path, "pragma integrity_check"), (Rows{{"text:ok"}}));
}

}  // namespace
}  // namespace ktvcat
