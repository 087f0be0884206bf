// The select engine over an in-memory table: filters with Jet semantics,
// ordering, name matching, column readers and errors.

#include "conversion/query/execute_select.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "memory_table.h"

namespace ktvcat {
namespace {

using test_support::Cell;
using test_support::Column;
using test_support::Dec;
using test_support::Int;
using test_support::MemoryTable;
using test_support::No;
using test_support::Null;
using test_support::Real;
using test_support::Text;
using test_support::Yes;

// Only a label: the tables live in memory, and the error tests look for this path in the messages.
constexpr char kFile[] = "/data/ktv.mdb";

// code, name, flag (Yes/No), used (Long), count (Long), price (Currency),
// rate (Double), added (Date/Time), amount (Decimal), notes (Memo), picture (OLE).
std::unique_ptr<MemoryTable> SongTable() {
  // The cells of each row below follow this column order, so a column added here needs a cell at
  // the same place in all six rows.
  std::vector<ColumnInfo> columns = {
      Column("S_Code", ColumnType::kText),         Column("S_Name", ColumnType::kText),
      Column("S_Flag", ColumnType::kBoolean),      Column("S_IfUsed", ColumnType::kLongInteger),
      Column("S_Count", ColumnType::kLongInteger), Column("S_Price", ColumnType::kCurrency),
      Column("S_Rate", ColumnType::kDouble),       Column("S_InputDate", ColumnType::kDateTime),
      Column("S_Amount", ColumnType::kNumeric),    Column("S_Notes", ColumnType::kMemo),
      Column("S_Picture", ColumnType::kOle),
  };
  // Currency cells hold ten-thousandths: 125000 is 12.5. Dec takes a negative flag, a scale and
  // the unscaled digits, so Dec(false, 1, 15) and Dec(false, 2, 150) are both 1.5 and Dec(true, 0,
  // 2) is -2. Many expected lists below depend on these values, on the placing of the NULLs and on
  // the row order.
  std::vector<std::vector<Cell>> rows = {
      {Text("01"), Text("abc"), Yes(), Int(1), Int(10), Int(125000), Real(0.25), Real(27293),
       Dec(false, 1, 15), Text("n1"), Text("\x01")},
      {Text("02"), Text("ABC"), No(), Int(1), Int(3), Int(120000), Real(0.75), Real(27293.5),
       Dec(false, 2, 150), Null(), Null()},
      {Text("03"), Text("co-op"), Null(), Null(), Int(10), Null(), Null(), Null(), Null(),
       Text("n3"), Null()},
      {Text("04"), Null(), No(), Int(0), Int(1), Int(-30000), Real(-1), Real(-1.25),
       Dec(true, 0, 2), Null(), Null()},
      {Text("05"), Text("\xC3\xA9t\xC3\xA9"), Yes(), Int(1), Null(), Int(0), Real(2),
       Real(45000.75), Dec(false, 0, 0), Null(), Null()},
      {Text("06"), Text("coop"), Yes(), Null(), Int(3), Int(10000), Real(1e20), Real(1), Null(),
       Null(), Null()},
  };
  return std::make_unique<MemoryTable>("ok_song", std::move(columns), std::move(rows));
}

// Runs `sql` over the song table and returns the S_Code of every row, joined by ' '.
std::string Codes(const std::string& sql, uint32_t lcid = 1033) {
  // Locals are destroyed in reverse order, so the collation outlives the cursor made with it. The
  // other tests declare theirs first too.
  const Collation collation(lcid);
  auto cursor = ExecuteSelect(ParseSelectStatement(sql), SongTable(), collation, kFile);
  // The column is looked up as "s_code", so a statement passed here must select S_Code; the
  // different case also exercises name matching on every call.
  std::string codes;
  while (cursor->Next())
    codes += (codes.empty() ? "" : " ") + std::string(cursor->ColumnTextByName("s_code"));
  return codes;
}

// `where` is the bare condition without the keyword; `codes` lists the surviving rows in storage
// order, and is empty when none survive.
struct FilterCase {
  const char* where;
  const char* codes;
};

// A row is kept only when its condition is true, so unknown drops it just as false does. Take not
// (S_IfUsed=1 and S_Count>5): row 03 has a NULL and 10, giving unknown AND true, which stays
// unknown under NOT, and the row is dropped. Row 06 has a NULL and 3, giving unknown AND false,
// which is false, and NOT keeps it. Row 03 also has a NULL flag, so it is missing from both S_Flag
// and not S_Flag.
const FilterCase kFilterCases[] = {
    // A comparison with NULL is never true, whichever way round.
    {"S_IfUsed=1", "01 02 05"},
    {"S_IfUsed<>1", "04"},
    {"not S_IfUsed=1", "04"},
    {"1=S_IfUsed", "01 02 05"},
    {"S_IfUsed is null", "03 06"},
    {"S_IfUsed is not null", "01 02 04 05"},
    {"S_IfUsed=1 or S_IfUsed is null", "01 02 03 05 06"},
    // Three-valued logic: unknown AND false is false, unknown OR true is true.
    {"not (S_IfUsed=1 and S_Count>5)", "02 04 06"},
    {"S_IfUsed=1 or S_Count>5", "01 02 03 05"},
    {"not (S_IfUsed=1 or S_Count>5)", "04"},
    // Yes/No is -1 or 0: it never equals 1.
    {"S_Flag=1", ""},
    {"S_Flag=-1", "01 05 06"},
    {"S_Flag=True", "01 05 06"},
    {"S_Flag=False", "02 04"},
    {"S_Flag", "01 05 06"},
    {"not S_Flag", "02 04"},
    {"S_Flag<>True", "02 04"},
    // Text by the collation: case-insensitive, accent-sensitive, hyphens ignored.
    {"S_Name='ABC'", "01 02"},
    {"S_Name='ete'", ""},
    {"S_Name='\xC3\x89T\xC3\x89'", "05"},
    // Access keeps the removed hyphen after the text: "coop" and "co-op" differ.
    {"S_Name='coop'", "06"},
    {"S_Name='CO-OP'", "03"},
    {"S_Name>'coop' and S_Name<'cop'", "03"},
    {"S_Name>'b'", "03 05 06"},
    {"S_Name<>'abc'", "03 05 06"},
    {"S_Notes='N1'", "01"},
    {"S_Code>=S_Name", ""},
    // Numbers by value, across types.
    {"S_Price=12.5", "01"},
    {"S_Price=12", "02"},
    {"S_Price<0", "04"},
    {"S_Rate>0.5", "02 05 06"},
    {"S_Rate>=100000000000000000000", "06"},
    {"S_Amount=1.5", "01 02"},
    {"S_Amount<0", "04"},
    {"S_InputDate>=27293 and S_InputDate<27294", "01 02"},
    {"S_InputDate<0", "04"},
    {"S_Count>S_IfUsed", "01 02 04"},
    {"S_Count=3 and (S_Flag or S_IfUsed=1)", "02 06"},
    {"True", "01 02 03 04 05 06"},
    {"1=0", ""},
    {"'a'='A'", "01 02 03 04 05 06"},
    {"S_Picture is not null", "01"},
};

TEST(ExecuteSelectTest, FiltersWithJetSemantics) {
  for (const FilterCase& c : kFilterCases) {
    SCOPED_TRACE(c.where);
    // No ORDER BY is added, so the comparison also checks that a filter leaves the rows in storage
    // order.
    EXPECT_EQ(Codes(std::string("select S_Code from ok_song where ") + c.where), c.codes);
  }
}

TEST(ExecuteSelectTest, AStreamingCursorTellsEachRowsPlaceInStorageOrder) {
  const Collation collation(1033);
  auto filtered = ExecuteSelect(ParseSelectStatement("select S_Code from ok_song where S_IfUsed=1"),
                                SongTable(), collation, kFile);
  std::vector<int64_t> positions;
  while (filtered->Next()) positions.push_back(filtered->StoragePosition());
  // Positions count from 1 and include the rows the filter skipped, so the third match reports 5
  // and not 3.
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 2, 5}));  // rows 3, 4 and 6 are filtered out
  // A sorted cursor keeps only its rows and cannot tell.
  auto sorted = ExecuteSelect(ParseSelectStatement("select S_Code from ok_song order by S_Code"),
                              SongTable(), collation, kFile);
  ASSERT_TRUE(sorted->Next());
  // 0 can stand for "unknown" because real positions start at 1.
  EXPECT_EQ(sorted->StoragePosition(), 0);
}

TEST(ExecuteSelectTest, RefusesMismatchedTypesWithJetsMessage) {
  // Besides comparisons of unlike types, the list has text used directly as a condition, a
  // mismatch in the second half of an AND, one between two constants and one between two columns.
  // A quoted date is plain text here, so it does not match a Date/Time column.
  const char* const kMismatched[] = {
      "S_Name=1",    "S_IfUsed='1'",   "S_Flag='x'",    "S_Notes=1",  "S_InputDate='1974-09-21'",
      "S_Picture=1", "S_Picture='x'",  "S_Name",        "not S_Name", "S_IfUsed=1 and S_Code",
      "1='1'",       "S_Code=S_Count", "S_Price>S_Name"};
  for (const char* where : kMismatched) {
    SCOPED_TRACE(where);
    const std::string sql = std::string("select S_Code from ok_song where ") + where;
    // A try block rather than EXPECT_THROW, because the message is checked as well as the type.
    try {
      Codes(sql);
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      const std::string message = error.what();
      // Searching backwards from position 0 can match only at the very start, so this is a "starts
      // with" test.
      EXPECT_EQ(message.rfind("Data type mismatch in criteria expression.", 0), 0u) << message;
      EXPECT_NE(message.find("table \"ok_song\" of \"/data/ktv.mdb\""), std::string::npos)
          << message;
      // The whole statement must be quoted unchanged, so that a user can tell which one failed.
      EXPECT_NE(message.find(sql), std::string::npos) << message;
    }
  }
}

TEST(ExecuteSelectTest, MismatchIsReportedEvenForATableWithoutRows) {
  const Collation collation(1033);
  // With no rows there is no value whose comparison could fail, so the error has to come from the
  // column's declared type.
  auto table =
      std::make_unique<MemoryTable>("t", std::vector<ColumnInfo>{Column("name", ColumnType::kText)},
                                    std::vector<std::vector<Cell>>{});
  // Next is never called: ExecuteSelect itself must throw.
  EXPECT_THROW(ExecuteSelect(ParseSelectStatement("select name from t where name=1"),
                             std::move(table), collation, kFile),
               ConversionError);
}

// `order_by` is the text after the keywords, and may hold several keys; `codes` is the expected
// order of all six rows.
struct OrderCase {
  const char* order_by;
  const char* codes;
};

// Yes is stored as -1 and No as 0, so ascending S_Flag gives the NULL (03), then Yes, then No. In
// "S_IfUsed, S_Name desc" the NULLs 03 and 06 come first, then 04 with 0, then the rows with 1.
// Descending turns round the key comparison, not the finished list: reversing the ascending S_Name
// result would put 02 before 01, while the tie must still read 01 02.
const OrderCase kOrderCases[] = {
    // NULL first ascending; equal keys (abc/ABC) keep storage order; coop
    // before co-op.
    {"S_Name", "04 01 02 06 03 05"},
    {"S_Name asc", "04 01 02 06 03 05"},
    // Descending: NULL last, ties still in storage order.
    {"S_Name desc", "05 03 06 01 02 04"},
    {"S_Count desc", "01 03 02 06 04 05"},
    {"S_Count", "05 04 02 06 01 03"},
    // Several keys, and a key that is not selected.
    {"S_IfUsed, S_Name desc", "03 06 04 05 01 02"},
    {"S_Flag, S_Code desc", "03 06 05 01 04 02"},
    {"S_Price", "03 04 05 06 02 01"},
    {"S_InputDate desc", "05 02 01 06 04 03"},
    {"S_Amount", "03 06 04 05 01 02"},
    {"S_Rate desc, S_Code", "06 05 02 01 04 03"},
    {"S_Notes, S_Code desc", "06 05 04 02 01 03"},
};

TEST(ExecuteSelectTest, OrdersLikeJet) {
  for (const OrderCase& c : kOrderCases) {
    SCOPED_TRACE(c.order_by);
    EXPECT_EQ(Codes(std::string("select S_Code from ok_song order by ") + c.order_by), c.codes);
  }
}

TEST(ExecuteSelectTest, FiltersThenOrders) {
  // The filter leaves 01, 02 and 05. Descending by name puts the accented 05 first, and the tied
  // abc and ABC keep their storage order.
  EXPECT_EQ(Codes("select S_Code,S_Name from ok_song where S_IfUsed=1 order by S_Name desc"),
            "05 01 02");
}

TEST(ExecuteSelectTest, RefusesToSortOnOleObjects) {
  try {
    // The OLE column is the second key, so a check of the first key alone would miss it. The
    // brackets and lower case show that the name is resolved before it is refused.
    Codes("select S_Code from ok_song order by S_Code, [s_picture]");
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.rfind("Can't sort on Memo or OLE Object.", 0), 0u) << message;
    // The message spells the column as the table does, not as the statement did.
    EXPECT_NE(message.find("S_Picture"), std::string::npos) << message;
    // Characters count from 1, and the 45th is the opening bracket of [s_picture].
    EXPECT_NE(message.find("at character 45"), std::string::npos) << message;
  }
}

// Song titles in Chinese: 阿 (a, U+963F), 中 (zhong, U+4E2D), 北 (bei, U+5317), 愛 (ai, U+611B).
std::string OrderTitles(uint32_t lcid) {
  const Collation collation(lcid);
  // Zoo is stored last and the ideographs in neither expected order, so a result left in storage
  // order fails for both locales.
  auto table = std::make_unique<MemoryTable>(
      "titles", std::vector<ColumnInfo>{Column("title", ColumnType::kText)},
      std::vector<std::vector<Cell>>{{Text("\xE9\x98\xBF")},
                                     {Text("\xE4\xB8\xAD")},
                                     {Text("\xE5\x8C\x97")},
                                     {Text("\xE6\x84\x9B")},
                                     {Text("Zoo")}});
  auto cursor = ExecuteSelect(ParseSelectStatement("select title from titles order by title"),
                              std::move(table), collation, kFile);
  // Every title is followed by a space, the last one too, which is why the expected strings end in
  // one.
  std::string titles;
  while (cursor->Next()) titles += std::string(cursor->ColumnText(0)) + " ";
  return titles;
}

TEST(ExecuteSelectTest, OrdersChineseByCodePointUnderGeneralAndByPinyinUnderPrc) {
  // Ascending code points: U+4E2D, U+5317, U+611B, U+963F.
  EXPECT_EQ(OrderTitles(1033), "Zoo \xE4\xB8\xAD \xE5\x8C\x97 \xE6\x84\x9B \xE9\x98\xBF ");
  // Under both, Latin before the ideographs (which ICU's Chinese rules alone would put first).
  EXPECT_EQ(OrderTitles(2052), "Zoo \xE9\x98\xBF \xE6\x84\x9B \xE5\x8C\x97 \xE4\xB8\xAD ");
}

TEST(ExecuteSelectTest, SortsMemoByItsFirst255Characters) {
  const Collation collation(1033);
  // Exactly 255 characters, so whatever is appended to it is character 256 and lies outside the
  // sort key.
  const std::string prefix(255, 'm');
  auto table = std::make_unique<MemoryTable>(
      "m",
      std::vector<ColumnInfo>{Column("id", ColumnType::kLongInteger),
                              Column("notes", ColumnType::kMemo)},
      std::vector<std::vector<Cell>>{{Int(1), Text(prefix + "z")},
                                     {Int(2), Text(prefix + "a")},
                                     {Int(3), Text(std::string(254, 'm') + "a")}});
  auto cursor = ExecuteSelect(ParseSelectStatement("select id from m order by notes"),
                              std::move(table), collation, kFile);
  std::string ids;
  while (cursor->Next()) ids += std::string(cursor->ColumnText(0));
  // Row 3 has its "a" at character 255, still inside the key, and sorts before the rows with "m"
  // there. Comparing whole texts would give 321 instead.
  EXPECT_EQ(ids, "312");  // 1 and 2 tie on their first 255 characters
}

TEST(ExecuteSelectTest, StreamsWithoutOrderBy) {
  const Collation collation(1033);
  auto table = SongTable();
  // Ownership moves into ExecuteSelect below, so this pointer is kept to watch the read counter;
  // it may be used only while the cursor is alive.
  MemoryTable* raw = table.get();
  auto cursor = ExecuteSelect(ParseSelectStatement("select S_Code from ok_song"), std::move(table),
                              collation, kFile);
  // Creating a streaming cursor reads no row; the first Next does the first read.
  EXPECT_EQ(raw->reads(), 0);
  ASSERT_TRUE(cursor->Next());
  EXPECT_EQ(raw->reads(), 1);
  EXPECT_EQ(cursor->ColumnText(0), "01");
  // Without a filter the total is known after a single read.
  EXPECT_EQ(cursor->ExpectedRowCount(), 6);
  // Starts at 1 because the first row was already fetched above.
  int rows = 1;
  while (cursor->Next()) ++rows;
  EXPECT_EQ(rows, 6);
  EXPECT_FALSE(cursor->Next());
  // Six reads return rows and the seventh finds the end. The extra Next above must not add an
  // eighth.
  EXPECT_EQ(raw->reads(), 7);  // no read after the end was seen
}

// A table of `rows` rows numbered in reverse, so that sorting them has work to do.
std::unique_ptr<MemoryTable> NumberTable(int rows) {
  std::vector<std::vector<Cell>> cells;
  for (int i = 0; i < rows; ++i) {
    // N falls from `rows` to 1 while the number in T rises from 0, so the row with the smallest N
    // is the last one stored.
    cells.push_back({Int(rows - i), Text(std::string("n").append(std::to_string(i)))});
  }
  return std::make_unique<MemoryTable>(
      "numbers",
      std::vector<ColumnInfo>{Column("N", ColumnType::kLongInteger),
                              Column("T", ColumnType::kText)},
      std::move(cells));
}

// A cancel check that answers true from its `first_true`-th question on.
struct CountingCancel {
  // 1 cancels at the very first question; a value above the number of questions asked never
  // cancels.
  int first_true;
  // Shared, so that every copy of the check adds to one counter and the test can read the total
  // from its own copy.
  std::shared_ptr<int> asked = std::make_shared<int>(0);
  // The count is raised before it is compared, so `asked` includes the question that was answered
  // true. The call can be const because only the pointed-to number changes.
  bool operator()() const { return ++*asked >= first_true; }
};

TEST(ExecuteSelectTest, CancelStopsTheSelectWhileItReadsAndSorts) {
  // Large enough for several questions during reading; a table under 4096 rows could not tell the
  // reading cases apart.
  constexpr int kRows = 20000;
  const Collation collation(1033);
  const SelectStatement sorted = ParseSelectStatement("select T from numbers order by N");
  // N runs from 1 to 20000, so no row matches and the first Next scans the whole table. The cancel
  // check has to be asked inside that one call.
  const SelectStatement streaming = ParseSelectStatement("select T from numbers where N<0");

  // Never cancelled: every row, in order; the check was asked while reading
  // (about once per 4096 rows) and again while sorting.
  CountingCancel never{1 << 30};
  auto cursor = ExecuteSelect(sorted, NumberTable(kRows), collation, kFile, never);
  ASSERT_TRUE(cursor->Next());
  // Sorting by N brings the last stored row to the front: n19999.
  EXPECT_EQ(cursor->ColumnText(0), std::string("n").append(std::to_string(kRows - 1)));
  // One question at the start and one for each full 4096 rows: 1 + 20000 / 4096 is 5 in integer
  // division. More than 5 questions in all means that the sort asked too, and the 6th is used
  // below as the first one from the sort.
  const int reading_questions = 1 + kRows / 4096;
  EXPECT_GT(*never.asked, reading_questions);

  // `statement` is a reference, so the statements declared above must outlive the cases.
  struct Case {
    const char* name;
    const SelectStatement& statement;
    int first_true;
  };
  const Case cases[] = {
      {"set before the sorted select", sorted, 1},
      {"set while the sorted select reads", sorted, 3},
      {"set while the sorted select sorts", sorted, reading_questions + 1},
      {"set while a streaming select scans", streaming, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, so its counter starts again at 0.
    CountingCancel cancel{c.first_true};
    // The block both creates the cursor and drains it, so the error counts whether it comes from
    // ExecuteSelect or from a later Next.
    EXPECT_THROW(
        {
          auto stopped = ExecuteSelect(c.statement, NumberTable(kRows), collation, kFile, cancel);
          while (stopped->Next()) {
          }
        },
        CancelledError);
    // Stopped at the first question answered true: before reading all rows
    // when that question came while reading.
    EXPECT_EQ(*cancel.asked, c.first_true);
  }
}

TEST(ExecuteSelectTest, KnowsTheRowCountWhenItCan) {
  const Collation collation(1033);
  // Asks a fresh cursor before any Next, so the answer has to be known as soon as ExecuteSelect
  // returns.
  const auto expected = [&](const char* sql) {
    return ExecuteSelect(ParseSelectStatement(sql), SongTable(), collation, kFile)
        ->ExpectedRowCount();
  };
  EXPECT_EQ(expected("select S_Code from ok_song"), 6);
  // -1 means unknown: a streaming filter cannot count its matches without reading ahead.
  EXPECT_EQ(expected("select S_Code from ok_song where S_IfUsed=1"), -1);
  // The same filter with a sort is known to give 3 rows, since sorting has to collect the matching
  // rows first.
  EXPECT_EQ(expected("select S_Code from ok_song where S_IfUsed=1 order by S_Code"), 3);
  EXPECT_EQ(expected("select S_Code from ok_song order by S_Code"), 6);
}

TEST(ExecuteSelectTest, ReadsColumnsByIndexAndName) {
  // The empty order gives a streaming cursor and the other a sorted one. S_Code order equals
  // storage order here, so the same expectations fit both.
  for (const char* order : {"", " order by S_Code"}) {
    SCOPED_TRACE(order);
    const Collation collation(1033);
    auto cursor = ExecuteSelect(
        ParseSelectStatement(std::string("select s_code, S_PRICE, s_inputdate, s_flag, s_name, "
                                         "S_CODE from ok_song") +
                             order),
        SongTable(), collation, kFile);
    // S_Code is selected twice in different case, and each mention stays a column of its own.
    ASSERT_EQ(cursor->ColumnCount(), 6);
    // Names as the table spells them.
    EXPECT_EQ(cursor->ColumnName(0), "S_Code");
    EXPECT_EQ(cursor->ColumnName(1), "S_Price");
    EXPECT_EQ(cursor->ColumnName(5), "S_Code");
    ASSERT_TRUE(cursor->Next());
    // These two views are held while three other columns are read, then compared below; a buffer
    // shared between columns would overwrite them.
    const std::string_view code = cursor->ColumnText(0);
    const std::string_view price = cursor->ColumnTextByName("s_price");
    EXPECT_EQ(cursor->ColumnTextByName("S_INPUTDATE"), "1974-09-21");
    // Yes reads as its stored number, not as a word.
    EXPECT_EQ(cursor->ColumnTextByName("S_Flag"), "-1");
    EXPECT_EQ(cursor->ColumnTextByName("s_NAME"), "abc");
    // Views stay valid while other columns are read.
    EXPECT_EQ(code, "01");
    // A Currency with a fraction shows two decimals here, while the whole 120000 of the next row
    // reads as "12".
    EXPECT_EQ(price, "12.50");
    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->ColumnTextByName("s_price"), "12");
    EXPECT_FALSE(cursor->ColumnIsNull(1));
    ASSERT_TRUE(cursor->Next());
    EXPECT_EQ(cursor->ColumnTextByName("s_price"), "");  // NULL
    // NULL and empty text both read as "", so only ColumnIsNull tells them apart.
    EXPECT_TRUE(cursor->ColumnIsNull(1));
    EXPECT_EQ(cursor->ColumnTextByName("s_inputdate"), "");
    EXPECT_FALSE(cursor->ColumnIsNull(0));
  }
}

// Rendering a column into a caller's text gives what ColumnText gives, for
// every type and NULL, whether or not ColumnText rendered it first; for a
// sorted and a streaming cursor alike.
TEST(ExecuteSelectTest, AppendsAColumnsTextAsColumnTextReadsIt) {
  const Collation collation(1033);
  for (const char* sql : {"select * from ok_song", "select * from ok_song order by S_Name"}) {
    SCOPED_TRACE(sql);
    auto cursor = ExecuteSelect(ParseSelectStatement(sql), SongTable(), collation, kFile);
    int rows = 0;
    while (cursor->Next()) {
      ++rows;
      for (int k = 0; k < cursor->ColumnCount(); ++k) {
        // The leading "<" shows that the call adds to the caller's text and does not replace it,
        // even when the column is NULL and adds nothing.
        std::string appended = "<";
        cursor->AppendColumnText(k, &appended);  // before ColumnText
        const std::string text(cursor->ColumnText(k));
        EXPECT_EQ(appended, "<" + text) << "row " << rows << ", column " << k;
        appended = "<";
        cursor->AppendColumnText(k, &appended);  // after it
        EXPECT_EQ(appended, "<" + text) << "row " << rows << ", column " << k;
      }
    }
    // Without this check a cursor that returned no rows would pass, as the loop body would never
    // run.
    EXPECT_EQ(rows, 6);
  }
}

TEST(ExecuteSelectTest, MatchesNamesIgnoringAsciiCaseOnlyAndTakesTheFirstMatch) {
  const Collation collation(1033);
  // The first two names differ only in ASCII case. The third starts with a two-byte UTF-8 letter,
  // outside the range in which case is ignored.
  auto table = std::make_unique<MemoryTable>(
      "names",
      std::vector<ColumnInfo>{Column("Name", ColumnType::kText), Column("NAME", ColumnType::kText),
                              Column("\xC3\x84rger", ColumnType::kText)},
      std::vector<std::vector<Cell>>{{Text("first"), Text("second"), Text("third")}});
  auto cursor = ExecuteSelect(ParseSelectStatement("select * from names"), std::move(table),
                              collation, kFile);
  ASSERT_EQ(cursor->ColumnCount(), 3);
  ASSERT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->ColumnTextByName("name"), "first");
  // An exact match in the second column does not win: the first name that matches without regard
  // to case does.
  EXPECT_EQ(cursor->ColumnTextByName("NAME"), "first");
  EXPECT_EQ(cursor->ColumnTextByName("\xC3\x84RGER"), "third");
  EXPECT_THROW(cursor->ColumnTextByName("\xC3\xA4rger"), ConversionError);  // ä is not Ä
  // Neither a prefix nor a name with a trailing space is accepted.
  EXPECT_THROW(cursor->ColumnTextByName("nam"), ConversionError);
  EXPECT_THROW(cursor->ColumnTextByName("name "), ConversionError);
}

TEST(ExecuteSelectTest, NamesAnUnknownColumnTheTableAndTheFile) {
  const Collation collation(1033);
  // The unknown name appears in turn in the column list, the filter and the sort key; each must
  // give the same message.
  for (const char* sql :
       {"select S_Code, S_Nope from ok_song", "select S_Code from ok_song where S_Nope = 1",
        "select S_Code from ok_song order by S_Nope"}) {
    SCOPED_TRACE(sql);
    try {
      // The cursor is not advanced, so names have to be resolved before any row is asked for.
      ExecuteSelect(ParseSelectStatement(sql), SongTable(), collation, kFile);
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find("No column \"S_Nope\" in table \"ok_song\" of \"/data/ktv.mdb\""),
                std::string::npos)
          << message;
      EXPECT_NE(message.find(std::string("select statement \"") + sql + "\""), std::string::npos)
          << message;
    }
  }
}

TEST(ExecuteSelectTest, ReadsDateTimesByName) {
  const Collation collation(1033);
  std::vector<ColumnInfo> columns = {
      Column("d", ColumnType::kDateTime), Column("n", ColumnType::kLongInteger),
      Column("t", ColumnType::kText),     Column("b", ColumnType::kBoolean),
      Column("c", ColumnType::kCurrency), Column("o", ColumnType::kOle)};
  // Row 1 has a value of every type, row 2 has mostly NULLs, row 3 has text that is no number, and
  // row 4 has zeros and an empty text.
  auto table = std::make_unique<MemoryTable>(
      "dates", std::move(columns),
      std::vector<std::vector<Cell>>{
          {Real(27293.57), Int(45000), Text(" 45000.25 "), Yes(), Int(450005000), Text("x")},
          {Null(), Null(), Text("1e3"), No(), Null(), Null()},
          {Real(-1.25), Int(-3), Text("abc"), Null(), Int(0), Null()},
          {Real(0), Int(0), Text(""), No(), Int(0), Null()},
      });
  auto cursor = ExecuteSelect(ParseSelectStatement("select * from dates"), std::move(table),
                              collation, kFile);
  ASSERT_TRUE(cursor->Next());
  EXPECT_DOUBLE_EQ(cursor->ColumnDateTimeByName("D"), 27293.57);
  EXPECT_DOUBLE_EQ(cursor->ColumnDateTimeByName("n"), 45000);
  // Spaces around a number in a text column are ignored.
  EXPECT_DOUBLE_EQ(cursor->ColumnDateTimeByName("t"), 45000.25);
  EXPECT_DOUBLE_EQ(cursor->ColumnDateTimeByName("b"), -1);
  // 450005000 ten-thousandths are 45000.5.
  EXPECT_DOUBLE_EQ(cursor->ColumnDateTimeByName("c"), 45000.5);
  EXPECT_THROW(cursor->ColumnDateTimeByName("o"), ConversionError);
  EXPECT_THROW(cursor->ColumnDateTimeByName("missing"), ConversionError);
  ASSERT_TRUE(cursor->Next());
  EXPECT_EQ(cursor->ColumnDateTimeByName("d"), 0);  // NULL gives 0
  EXPECT_EQ(cursor->ColumnDateTimeByName("n"), 0);
  // The same OLE column threw on the first row; a NULL gives 0 before its type matters.
  EXPECT_EQ(cursor->ColumnDateTimeByName("o"), 0);
  // Text may use an exponent: 1e3 is 1000.
  EXPECT_DOUBLE_EQ(cursor->ColumnDateTimeByName("t"), 1000);
  ASSERT_TRUE(cursor->Next());
  EXPECT_DOUBLE_EQ(cursor->ColumnDateTimeByName("d"), -1.25);
  try {
    // Looks for the offending text in the message as well, so that the bad value can be found in
    // the table.
    cursor->ColumnDateTimeByName("T");
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("\"abc\""), std::string::npos) << message;
    EXPECT_NE(message.find("not a number"), std::string::npos) << message;
    EXPECT_NE(message.find("table \"dates\" of \"/data/ktv.mdb\""), std::string::npos) << message;
  }
  ASSERT_TRUE(cursor->Next());
  // Empty text is not NULL: it is refused as a number instead of giving 0.
  EXPECT_THROW(cursor->ColumnDateTimeByName("t"), ConversionError);  // empty text
  EXPECT_FALSE(cursor->Next());
}

TEST(ExecuteSelectTest, RefusesReadsWithoutACurrentRowOrOutOfRange) {
  const Collation collation(1033);
  // Only row 04 has a count of 1, so the cursor passes through all its states in two calls of
  // Next: before the row, on it and past the end.
  auto cursor = ExecuteSelect(ParseSelectStatement("select S_Code from ok_song where S_Count=1"),
                              SongTable(), collation, kFile);
  EXPECT_THROW(cursor->ColumnText(0), ConversionError);
  ASSERT_TRUE(cursor->Next());
  // One column is selected, so 0 is the only valid index, for ColumnName as well.
  EXPECT_THROW(cursor->ColumnText(1), ConversionError);
  EXPECT_THROW(cursor->ColumnText(-1), ConversionError);
  EXPECT_THROW(cursor->ColumnName(1), ConversionError);
  EXPECT_FALSE(cursor->Next());
  // Once Next has returned false there is no current row, and even a valid name is refused.
  EXPECT_THROW(cursor->ColumnTextByName("S_Code"), ConversionError);
}

}  // namespace
}  // namespace ktvcat
