// One read of a table for several orders: each order gives what its own
// select gives, orders sort independently (also at the same time), and an
// order that cannot be bound fails only when it is sorted.

#include "conversion/query/sorted_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/query/execute_select.h"
#include "memory_table.h"

namespace ktvcat {
namespace {

using test_support::Cell;
using test_support::Column;
using test_support::Int;
using test_support::MemoryTable;
using test_support::Null;
using test_support::Text;

constexpr char kFile[] = "/data/ktv.mdb";
// Enough rows that keys are built on a second thread (from 50 000 stored
// rows) and sorted in several runs that are then merged.
constexpr int kManyCopies = 10000;

// code, name, count, used, picture (OLE Object). Names and counts repeat, so that
// stability shows; row 6 is not used.
std::unique_ptr<MemoryTable> Songs(int copies = 1) {
  std::vector<ColumnInfo> columns = {
      Column("S_Code", ColumnType::kText), Column("S_Name", ColumnType::kText),
      Column("S_Count", ColumnType::kLongInteger), Column("S_IfUsed", ColumnType::kLongInteger),
      Column("S_Picture", ColumnType::kOle)};
  const std::vector<std::vector<Cell>> base = {
      {Text("01"), Text("b"), Int(5), Int(1), Null()},
      {Text("02"), Text("a"), Int(9), Int(1), Null()},
      {Text("03"), Text("B"), Int(5), Int(1), Null()},
      {Text("04"), Null(), Int(7), Int(1), Null()},
      {Text("05"), Text("a"), Null(), Int(1), Null()},
      {Text("06"), Text("c"), Int(99), Int(0), Null()},
  };
  std::vector<std::vector<Cell>> rows;
  for (int copy = 0; copy < copies; ++copy) {
    for (std::vector<Cell> row : base) {
      if (copies > 1) row[0] = Text(std::to_string(copy) + "-" + row[0].bytes);
      rows.push_back(std::move(row));
    }
  }
  return std::make_unique<MemoryTable>("ok_song", std::move(columns), std::move(rows));
}

constexpr char kByName[] =
    "select S_Code from ok_song where S_IfUsed=1 order by S_Name, S_Code desc";
constexpr char kByCount[] = "select S_Code from ok_song where S_IfUsed=1 order by S_Count desc";
constexpr char kByNameOnly[] = "select S_Code from ok_song where S_IfUsed=1 order by S_Name";

std::vector<SelectStatement> Parse(const std::vector<std::string>& sqls) {
  std::vector<SelectStatement> statements;
  for (const std::string& sql : sqls) statements.push_back(ParseSelectStatement(sql));
  return statements;
}

std::string Codes(Cursor& cursor) {
  std::string codes;
  while (cursor.Next()) codes += (codes.empty() ? "" : " ") + std::string(cursor.ColumnText(0));
  return codes;
}

// What a select of its own gives.
std::string CodesOfOwnSelect(const std::string& sql, int copies = 1) {
  const Collation collation(1033);
  auto cursor = ExecuteSelect(ParseSelectStatement(sql), Songs(copies), collation, kFile);
  return Codes(*cursor);
}

TEST(SortedRowsTest, EachOrderGivesWhatItsOwnSelectGives) {
  const Collation collation(1033);
  const auto statements = Parse({kByName, kByCount, kByNameOnly});
  auto table = Songs();
  int reads = 0;
  table->CountReadsIn(&reads);
  std::shared_ptr<SortedRows> rows =
      SortedRows::Read(statements, std::move(table), collation, kFile, {});
  EXPECT_EQ(reads, 7);  // six rows and the end: one pass for all three orders
  EXPECT_EQ(rows->order_count(), 3);
  EXPECT_EQ(rows->row_count(), 5);

  // Sorted in another order than given; each only once.
  const std::vector<std::string> expected = {"04 05 02 03 01", "02 04 01 03 05", "04 02 05 01 03"};
  for (int order : {2, 0, 1}) rows->Sort(order, {});
  rows->Sort(0, {});  // sorted already: left as it is
  for (int order = 0; order < 3; ++order) {
    SCOPED_TRACE(order);
    auto cursor = SortedRows::OpenCursor(rows, order);
    EXPECT_EQ(cursor->ExpectedRowCount(), 5);
    EXPECT_EQ(Codes(*cursor), expected[order]);
    EXPECT_EQ(CodesOfOwnSelect(statements[order].text), expected[order]);
  }
}

TEST(SortedRowsTest, CursorsKeepTheRowsAlive) {
  const Collation collation(1033);
  std::shared_ptr<SortedRows> rows =
      SortedRows::Read(Parse({kByCount, kByName}), Songs(), collation, kFile, {});
  rows->Sort(0, {});
  auto cursor = SortedRows::OpenCursor(rows, 0);
  rows.reset();
  EXPECT_EQ(Codes(*cursor), "02 04 01 03 05");
}

TEST(SortedRowsTest, OrdersSortedOnTwoThreadsAtOnceMatchTheirOwnSelects) {
  const Collation collation(1033);
  std::shared_ptr<SortedRows> rows =
      SortedRows::Read(Parse({kByName, kByCount}), Songs(kManyCopies), collation, kFile, {});
  std::thread other([&] { rows->Sort(1, {}); });
  rows->Sort(0, {});
  other.join();
  EXPECT_EQ(Codes(*SortedRows::OpenCursor(rows, 0)), CodesOfOwnSelect(kByName, kManyCopies));
  EXPECT_EQ(Codes(*SortedRows::OpenCursor(rows, 1)), CodesOfOwnSelect(kByCount, kManyCopies));
}

TEST(SortedRowsTest, AnOrderMergedFromSortedRunsIsStillStable) {
  // Every name and count comes once per copy: only storage order settles ties,
  // so a merge that took a later run's row first would show.
  const Collation collation(1033);
  for (const char* sql : {kByName, kByCount, kByNameOnly}) {
    SCOPED_TRACE(sql);
    std::shared_ptr<SortedRows> rows =
        SortedRows::Read(Parse({sql}), Songs(kManyCopies), collation, kFile, {});
    rows->Sort(0, {});
    EXPECT_EQ(Codes(*SortedRows::OpenCursor(rows, 0)), CodesOfOwnSelect(sql, kManyCopies));
  }
}

TEST(SortedRowsTest, MergedRunsGiveTheOrderWrittenOutByHand) {
  // By count descending, built without sorting: the counts 9, 7 and 5, each
  // in storage order, then the NULL counts. The copies make 2 to 7 runs of
  // sorted rows, with keys built on this thread and on a second one.
  const auto by_count = [](int copies) {
    std::string codes;
    const auto add = [&](std::vector<const char*> codes_per_copy) {
      for (int copy = 0; copy < copies; ++copy) {
        for (const char* code : codes_per_copy) {
          codes += (codes.empty() ? "" : " ") + std::to_string(copy) + "-" + code;
        }
      }
    };
    add({"02"});
    add({"04"});
    add({"01", "03"});
    add({"05"});
    return codes;
  };
  const Collation collation(1033);
  for (int copies : {4000, 7000, kManyCopies, 20000}) {
    SCOPED_TRACE(copies);
    std::shared_ptr<SortedRows> rows =
        SortedRows::Read(Parse({kByCount, kByName}), Songs(copies), collation, kFile, {});
    rows->Sort(0, {});
    EXPECT_EQ(Codes(*SortedRows::OpenCursor(rows, 0)), by_count(copies));
  }
}

TEST(SortedRowsTest, AnOrderThatCannotBeBoundFailsWhenItIsSorted) {
  const Collation collation(1033);
  const std::string ole = "select S_Code from ok_song where S_IfUsed=1 order by S_Picture";
  const std::string unknown = "select S_Code from ok_song where S_IfUsed=1 order by S_Nope";
  std::shared_ptr<SortedRows> rows =
      SortedRows::Read(Parse({kByCount, ole, unknown}), Songs(), collation, kFile, {});
  rows->Sort(0, {});
  EXPECT_EQ(Codes(*SortedRows::OpenCursor(rows, 0)), "02 04 01 03 05");

  // Each fails with the error of its own select, pointing into its own text.
  for (const auto& [order, sql] : {std::pair{1, ole}, std::pair{2, unknown}}) {
    SCOPED_TRACE(sql);
    std::string own_error;
    try {
      CodesOfOwnSelect(sql);
    } catch (const StatementError& e) {
      own_error = e.what();
    }
    ASSERT_FALSE(own_error.empty());
    try {
      rows->Sort(order, {});
      ADD_FAILURE() << "sorted an order that cannot be bound";
    } catch (const StatementError& e) {
      EXPECT_EQ(e.what(), own_error);
      EXPECT_EQ(e.statement(), sql);
    }
  }
}

TEST(SortedRowsTest, TheFirstStatementsErrorsFailTheRead) {
  const Collation collation(1033);
  const std::string ole_first = "select S_Code from ok_song where S_IfUsed=1 order by S_Picture";
  EXPECT_THROW(SortedRows::Read(Parse({ole_first, kByCount}), Songs(), collation, kFile, {}),
               StatementError);
  const std::string unknown_filter = "select S_Code from ok_song where S_Nope=1 order by S_Name";
  EXPECT_THROW(SortedRows::Read(Parse({unknown_filter}), Songs(), collation, kFile, {}),
               StatementError);
}

TEST(SortedRowsTest, CancelStopsTheReadAndTheSort) {
  const Collation collation(1033);
  EXPECT_THROW(SortedRows::Read(Parse({kByName}), Songs(), collation, kFile, [] { return true; }),
               CancelledError);
  // Stopped in the middle of a large read, while keys are built beside it:
  // asked once before the first row, then every 4096 rows.
  std::atomic<int> asked_during_read{0};
  EXPECT_THROW(SortedRows::Read(Parse({kByName, kByCount}), Songs(kManyCopies), collation, kFile,
                                [&] { return ++asked_during_read > 3; }),
               CancelledError);
  EXPECT_EQ(asked_during_read, 4);

  std::shared_ptr<SortedRows> rows = SortedRows::Read(Parse({kByName, kByCount, kByNameOnly}),
                                                      Songs(kManyCopies), collation, kFile, {});
  EXPECT_THROW(rows->Sort(1, [] { return true; }), CancelledError);
  // Stopped before the merge of the runs, and in the middle of it (asked
  // once every 65 536 comparisons).
  for (int asked_before_stop : {0, 1}) {
    SCOPED_TRACE(asked_before_stop);
    int asked = 0;
    EXPECT_THROW(rows->Sort(0, [&] { return ++asked > asked_before_stop; }), CancelledError);
    EXPECT_EQ(asked, asked_before_stop + 1);
  }
  // A stopped order may be sorted again, and the other orders are unaffected.
  rows->Sort(0, {});
  EXPECT_EQ(Codes(*SortedRows::OpenCursor(rows, 0)), CodesOfOwnSelect(kByName, kManyCopies));
  rows->Sort(2, {});
  EXPECT_EQ(Codes(*SortedRows::OpenCursor(rows, 2)), CodesOfOwnSelect(kByNameOnly, kManyCopies));
}

TEST(SortedRowsTest, SameRowsMeansTheSameTextBeforeOrderBy) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {kByName, kByCount, true},
      {"select S_Code from ok_song order by S_Name", "select S_Code from ok_song  order by S_Count",
       true},  // blanks before ORDER BY do not count
      {"select S_Code from ok_song order by S_Name", "select  S_Code from ok_song order by S_Count",
       false},  // elsewhere the texts must match: no guessing
      {"select S_Code from ok_song", "select S_Code from ok_song order by S_Name", true},
      {kByName, "select S_Code from ok_song where S_IfUsed=0 order by S_Name", false},
      {kByName, "select S_Name from ok_song where S_IfUsed=1 order by S_Name", false},
      {"select S_Code from ok_song where S_Name='order by' order by S_Code",
       "select S_Code from ok_song where S_Name='order by' order by S_Name", true},
      {"select S_Code from ok_song where S_Name='x' order by S_Code",
       "select S_Code from ok_song where S_Name='order by' order by S_Code", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SelectSameRows(ParseSelectStatement(c.a), ParseSelectStatement(c.b)), c.same);
  }
}

}  // namespace
}  // namespace ktvcat
