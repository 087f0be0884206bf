#include "conversion/job/copy_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "conversion/base/error.h"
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

const LookupTableEntry& Language() { return LookupTables()[0]; }
const LookupTableEntry& Singer() { return LookupTables()[1]; }

constexpr char kLanguageSelect[] = "select l_code,l_name  from OK_Language";

std::vector<ProgressMessage> TakeAll(ProgressChannel* channel) {
  std::vector<ProgressMessage> all;
  channel->TakeUpTo(1000000, &all);
  return all;
}

TEST(CopyTableTest, BuildsTheStatementsByConcatenation) {
  EXPECT_EQ(BuildInsertStatement(Language().table_name, Language().columns),
            "insert into OK_Language (l_code,l_name ) values (?,? )");
  EXPECT_EQ(BuildSelectStatement(Language().table_name, Language().columns, Language().order_by,
                                 Language().filter),
            kLanguageSelect);
  EXPECT_EQ(BuildSelectStatement(Singer().table_name, Singer().columns, Singer().order_by,
                                 Singer().filter),
            "select SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,"
            "SRT_CODE  from OK_Songer where  SR_IfShow=1 order by SR_ORDER,SR_NAME ");
  EXPECT_EQ(BuildInsertStatement(Singer().table_name, Singer().columns),
            "insert into OK_Songer (SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,"
            "SR_SEXNAME,SR_ORDER,SRT_CODE ) values (?,?,?,?,?,?,?,?,? )");
  const std::string_view columns[] = {"a", "b"};
  const std::string_view order[] = {"a desc", "b"};
  EXPECT_EQ(BuildSelectStatement("t", columns, order, "a=1"),
            "select a,b  from t where a=1 order by a desc,b ");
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
  ConversionProgress counters;
  CopyContext context{.progress = &channel, .counters = &counters};
  context.plan_index = 0;
  int64_t rows = 0;
  {
    SqliteDatabase target(path);
    rows = CopyTable(context, source, target, Language());
  }
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(source.queries(), (std::vector<std::string>{kLanguageSelect}));
  EXPECT_EQ(QueryTyped(path, "select L_CODE, L_NAME from OK_LANGUAGE order by rowid"),
            (Rows{{"integer:1", "text:Mandarin"},
                  {"integer:2", "null:"},
                  {"null:", "text:no code"},
                  {"null:", "text:no code either"},
                  {"text:x12", "text:\xE7\xB2\xB5\xE8\xAA\x9E"}}));
  const std::vector<ProgressMessage> messages = TakeAll(&channel);
  ASSERT_EQ(messages.size(), 5u);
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
  const std::string select = BuildSelectStatement(Singer().table_name, Singer().columns,
                                                  Singer().order_by, Singer().filter);
  source.Add(select,
             FakeTable{.columns = {"SR_NUM", "SR_NAME", "SR_WORDCOUNT", "SR_INPUTCOdE", "SR_IFSHOW",
                                   "SR_SEX", "SR_SEXNAME", "SR_ORDER", "SRT_CODE"},
                       .rows = {{"0001", "Singer A", "8", "SA", "1", "1", "M", "5", "2"}}});
  ProgressChannel channel;
  {
    SqliteDatabase target(path);
    CopyTable(CopyContext{.progress = &channel}, source, target, Singer());
  }
  EXPECT_EQ(QueryTyped(path, "select * from OK_SONGER"),
            (Rows{{"text:0001", "text:Singer A", "null:", "integer:8", "text:SA", "text:1",
                   "integer:1", "text:M", "integer:5", "integer:2"}}));
  EXPECT_EQ(TakeAll(&channel)[0].text, "Singer A");
}

TEST(CopyTableTest, DuplicateKeyKeepsTheRowsBeforeItAndNamesTheRow) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  source.Add(kLanguageSelect, FakeTable{.columns = {"l_code", "l_name"},
                                        .rows = {{"1", "a"}, {"2", "b"}, {"1", "c"}, {"4", "d"}}});
  try {
    SqliteDatabase target(path);
    CopyTable(CopyContext{}, source, target, Language());
    FAIL() << "a duplicate key was accepted";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "OK_Language, row 3 in the order copied: duplicate code \"1\" in L_CODE: rows 1 "
                 "(\"a\") and 3 (\"c\") of OK_Language in storage order share it (UNIQUE "
                 "constraint failed: OK_LANGUAGE.L_CODE)");
  }
  EXPECT_EQ(QueryTyped(path, "select L_CODE from OK_LANGUAGE order by rowid"),
            (Rows{{"integer:1"}, {"integer:2"}}));
}

TEST(CopyTableTest, InsertFailureStopsAReadingSideThatIsFarAhead) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeTable table{{"l_code", "l_name"}, {}};
  for (int i = 1; i <= 20000; ++i) table.rows.push_back({std::to_string(i), "x"});
  table.rows[2][0] = "1";
  FakeSource source;
  source.Add(kLanguageSelect, table);
  try {
    SqliteDatabase target(path);
    CopyTable(CopyContext{}, source, target, Language());
    FAIL() << "a duplicate key was accepted";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "OK_Language, row 3 in the order copied: duplicate code \"1\" in L_CODE: rows 1 "
                 "(\"x\") and 3 (\"x\") of OK_Language in storage order share it (UNIQUE "
                 "constraint failed: OK_LANGUAGE.L_CODE)");
  }
  EXPECT_EQ(QueryTyped(path, "select count(*) from OK_LANGUAGE"), (Rows{{"integer:2"}}));
}

TEST(CopyTableTest, ReadFailureNamesRowAndColumn) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
  FakeSource source;
  FakeTable table{.columns = {"l_code", "l_name"}, .rows = {{"1", "a"}, {"2", "b"}}};
  table.failing_row = 2;
  source.Add(kLanguageSelect, table);
  try {
    SqliteDatabase target(path);
    CopyTable(CopyContext{}, source, target, Language());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "OK_Language, row 2 in the order copied, column l_code: cannot read the value");
  }
  EXPECT_EQ(QueryTyped(path, "select L_CODE from OK_LANGUAGE"), (Rows{{"integer:1"}}));
}

TEST(CopyTableTest, FailingSelectLeavesTheCreatedTableEmpty) {
  ScratchFolder folder;
  const std::string path = folder.File("t.db");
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
  target.Execute("CREATE TABLE ok_language (x)");
  try {
    CopyTable(CopyContext{}, source, target, Language());
    FAIL() << "the failure was not reported";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "OK_Language: table OK_LANGUAGE already exists");
  }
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
  ProgressChannel channel({}, kRows, kRows);
  SqliteDatabase target(folder.File("t.db"));
  EXPECT_EQ(CopyTable(CopyContext{.progress = &channel}, source, target, Language()), kRows);
  const std::vector<ProgressMessage> messages = TakeAll(&channel);
  ASSERT_EQ(messages.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(messages[0].id, 1);
  EXPECT_EQ(messages[65534].id, 65535);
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
    EXPECT_THROW(CopyTable(context, source, target, Language()), CancelledError);
  }
  EXPECT_EQ(QueryTyped(path, "select L_CODE from OK_LANGUAGE"),
            (Rows{{"integer:1"}, {"integer:2"}}));
}

}  // namespace
}  // namespace ktvcat
