// `ktvcat export` end to end: exact output on an mdbgen file, filters the
// select parser accepts and rejects, and every table of the real Access files
// compared with what mdb-reader reads.

#include "cli/export_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <utility>
#include <vector>

#include "access_samples.h"
#include "conversion/access/page_damage.h"
#include "mdb_reader.h"
#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::ProcessResult;
using test_support::RunKtvcat;
using test_support::ScratchFolder;

// Runs `ktvcat export` on databases that mdbgen writes and compares exit status, standard output
// and standard error with exact expectations. The suites with fixtures build one database each in
// a static scratch folder before their first test; the tests share that file, so a test that needs
// a damaged one saves an altered copy under another name. For the real Access files, exported rows
// are parsed from JSON Lines and go cell by cell to ExpectSameValue, which leans on ParseScaled
// and ParseDateSeconds. Spreadsheets are unzipped by ReadSheet into a map of cells. Two tests call
// RunExportCommand in process, because they need their own output stream or the terminal flag.
class ExportCommandTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The folder has to exist before File() is
  // called, since File() dereferences folder_.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<ScratchFolder>("cli-export");
    mdbgen::DatabaseSpec layout;
    // The codes are stored as 3, 1, 2, 4, so output in storage order differs from output sorted by
    // code. Row 1 has an empty name and row 2 a NULL one; the names of rows 3 and 4 hold quotes, a
    // comma and a line break, which CSV has to quote.
    layout.tables.push_back({"Songs",
                             {{.name = "code", .kind = mdbgen::ColumnKind::kLongInteger},
                              {.name = "name", .kind = mdbgen::ColumnKind::kText},
                              {.name = "used", .kind = mdbgen::ColumnKind::kBoolean},
                              {.name = "price", .kind = mdbgen::ColumnKind::kCurrency},
                              {.name = "added", .kind = mdbgen::ColumnKind::kDateTime}},
                             {{3, "say \"hi\", friend", true, "12.5", "2024-01-02"},
                              {1, "", false, "0.05", "2024-01-02T13:40:45"},
                              {2, nullptr, true, nullptr, nullptr},
                              {4, "两行\n文字", false, "-3", "2023-12-31"}}});
    // A table name with a space, and table data whose characters take more than one byte each.
    layout.tables.push_back(
        {"My Songs", {{.name = "歌名", .kind = mdbgen::ColumnKind::kText}}, {{"月亮代表我的心"}}});
    // A name of the kind Access gives to temporary tables; export is expected to serve it when it
    // is asked for by name.
    layout.tables.push_back(
        {"~TMPCLP41231", {{.name = "n", .kind = mdbgen::ColumnKind::kLongInteger}}, {{7}}});
    mdbgen::WriteDatabase(layout, File());
  }
  // Frees the folder when the suite ends instead of leaving it to the destruction of statics at
  // program exit.
  static void TearDownTestSuite() { folder_.reset(); }
  static std::string File() { return folder_->File("songs.mdb"); }
  // Null except between SetUpTestSuite and TearDownTestSuite; `inline` lets the static member be
  // defined inside the class.
  static inline std::unique_ptr<ScratchFolder> folder_;
};

// Large Numbers export as integers, filter and sort as integers; a column
// whose values cannot be read fails the export with exit status 1 and a
// message naming table, row and column, and the other columns still export.
TEST(ExportNewerColumnsTest, LargeNumbersAndUnreadableColumns) {
  const ScratchFolder folder("cli-export");
  mdbgen::DatabaseSpec layout;
  layout.format_version = 5;
  // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold; as a double it
  // would become 9007199254740992. The smallest 64-bit value is written as a subtraction because
  // the literal 9223372036854775808 does not fit a signed 64-bit integer.
  layout.tables.push_back({"Plays",
                           {{.name = "id", .kind = mdbgen::ColumnKind::kLongInteger},
                            {.name = "total", .kind = mdbgen::ColumnKind::kBigInt},
                            {.name = "tags", .kind = mdbgen::ColumnKind::kComplex}},
                           {{1, 42, 1},
                            {2, 9007199254740993LL, 2},
                            {3, -9223372036854775807LL - 1, 3},
                            {4, nullptr, 4}}});
  const std::string file = folder.File("plays.accdb");
  mdbgen::WriteDatabase(layout, file);

  // Tells integer comparison from floating-point comparison: rounded to a double, row 2 would
  // equal 9007199254740992 and fail the `>`. Row 1 (42) meets neither condition, and row 4 drops
  // out because a comparison with NULL is not true. The descending sort then puts the positive
  // value before the negative one.
  ProcessResult run =
      RunKtvcat({"export", file, "Plays", "--columns", "id,total", "--where",
                 "total > 9007199254740992 or total < 0", "--order-by", "total desc"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "id,total\r\n2,9007199254740993\r\n3,-9223372036854775808\r\n");
  // Large Numbers are JSON strings, so a reader that keeps JSON numbers as doubles loses no
  // digits; NULL stays a bare null. Naming only `total` keeps the unreadable `tags` column out of
  // the run.
  run = RunKtvcat({"export", file, "Plays", "--columns", "total", "--format", "jsonl"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"total\":\"42\"}\n{\"total\":\"9007199254740993\"}\n"
            "{\"total\":\"-9223372036854775808\"}\n{\"total\":null}\n");

  // Without --columns the whole table is asked for, `tags` included, so the same file that
  // exported above now fails at the first stored row.
  run = RunKtvcat({"export", file, "Plays"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(
      run.err.find(
          "cannot read table \"Plays\" of the Access database \"" + file +
          "\", row 1 in storage order, column \"tags\": it is an attachment or multi-value field"),
      std::string::npos)
      << run.err;
}

// Pins how each type is rendered. Booleans are -1 and 0; 12.5 gains a second decimal while -3 has
// none; a midnight date has no time part. NULL is nothing between the commas and an empty text is
// a pair of quotes. Records end in CR LF, but the line break inside the last name stays a lone LF.
TEST_F(ExportCommandTest, CsvOfAWholeTable) {
  ProcessResult run = RunKtvcat({"export", File(), "Songs"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "code,name,used,price,added\r\n"
            "3,\"say \"\"hi\"\", friend\",-1,12.50,2024-01-02\r\n"
            "1,\"\",0,0.05,2024-01-02T13:40:45\r\n"
            "2,,-1,,\r\n"
            "4,\"两行\n文字\",0,-3,2023-12-31\r\n");
  EXPECT_EQ(run.err, "");
}

// `used = True` keeps codes 3 and 2, `code > 3` adds 4, and code 1 meets neither. Table and column
// names match whatever their case, yet the keys are spelled as the table spells them, in the order
// --columns gives.
TEST_F(ExportCommandTest, JsonLinesWithColumnsFilterAndOrder) {
  ProcessResult run =
      RunKtvcat({"export", File(), "songs", "--columns", "NAME,code", "--where",
                 "used = True or code > 3", "--order-by", "code desc", "--format", "jsonl"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"name\":\"两行\\n文字\",\"code\":\"4\"}\n"
            "{\"name\":\"say \\\"hi\\\", friend\",\"code\":\"3\"}\n"
            "{\"name\":null,\"code\":\"2\"}\n");
}

// Dates as Access's SQL writes them, compared with a Date/Time column.
TEST_F(ExportCommandTest, DateLiteralsFilterDateTimeColumns) {
  // Row 3 is at midnight of 2024-01-02, row 1 at 13:40:45 the same day, row 2 is NULL and row 4 is
  // 2023-12-31. So `= #1/2/2024#`, read month first, finds only row 3, and `>= 1:40:45 PM` finds
  // row 1 but not row 3. Row 2 appears only where the filter asks for null.
  const struct {
    const char* where;
    // The header and the codes kept, in storage order because no --order-by is given.
    const char* codes;
  } cases[] = {
      {"added > #2024-01-01#", "code\r\n3\r\n1\r\n"},
      {"added = #1/2/2024#", "code\r\n3\r\n"},
      {"added >= #2024-01-02 1:40:45 PM#", "code\r\n1\r\n"},
      {"added < #2024-01-02# or added is null", "code\r\n2\r\n4\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    ProcessResult run =
        RunKtvcat({"export", File(), "Songs", "--columns", "code", "--where", c.where});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out, c.codes);
  }
  // The literal has the shape of a date but names a day that does not exist. `added > ` is 8
  // characters, so the fault is at character 9, and the caret follows 10 spaces: 2 of indent and 8
  // of text.
  ProcessResult run = RunKtvcat({"export", File(), "Songs", "--where", "added > #2024-02-30#"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "ktvcat: export: --where: Malformed date at character 9:\n"
            "  added > #2024-02-30#\n"
            "          ^\n");
}

// Sorting by code brings row 1 (empty name) and row 2 (NULL name) to the top, so only the first
// two lines need reading.
TEST_F(ExportCommandTest, NullAndEmptyTextStayApart) {
  ProcessResult run = RunKtvcat(
      {"export", File(), "Songs", "--columns", "name", "--order-by", "code", "--format", "jsonl"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_EQ(first, "{\"name\":\"\"}");
  EXPECT_EQ(second, "{\"name\":null}");
}

// The names go in bare, without the square brackets that Access SQL wants around a name with a
// space.
TEST_F(ExportCommandTest, TableNamesAreTakenAsGiven) {
  ProcessResult spaced = RunKtvcat({"export", File(), "My Songs"});
  ASSERT_EQ(spaced.exit_status, 0) << spaced.err;
  EXPECT_EQ(spaced.out, "歌名\r\n月亮代表我的心\r\n");
  ProcessResult temporary = RunKtvcat({"export", File(), "~TMPCLP41231", "--format", "jsonl"});
  ASSERT_EQ(temporary.exit_status, 0) << temporary.err;
  EXPECT_EQ(temporary.out, "{\"n\":\"7\"}\n");
}

// The mark's three bytes come once, before the header. Writing to a file and writing to `-` must
// give the same bytes, and options are accepted before the file and table names.
TEST_F(ExportCommandTest, OutputFileDashAndByteOrderMark) {
  const std::string csv = folder_->File("songs.csv");
  const std::string expected = "\xEF\xBB\xBF歌名\r\n月亮代表我的心\r\n";
  ProcessResult to_file = RunKtvcat({"export", "--bom", "-o", csv, File(), "My Songs"});
  ASSERT_EQ(to_file.exit_status, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(test_support::ReadFileBytes(csv), expected);
  ProcessResult to_stdout = RunKtvcat({"export", "--bom", "--output", "-", File(), "My Songs"});
  ASSERT_EQ(to_stdout.exit_status, 0) << to_stdout.err;
  EXPECT_EQ(to_stdout.out, expected);
  // A select that fails leaves no output file behind.
  const std::string never = folder_->File("never.csv");
  // The missing table is found out only by running the select, so this also checks that the output
  // file is not created ahead of it.
  EXPECT_EQ(RunKtvcat({"export", "-o", never, File(), "NoSuchTable"}).exit_status, 1);
  EXPECT_FALSE(std::filesystem::exists(never));
  // The folder does not exist, so the file cannot be created; the source and table are good, which
  // leaves the output path as the one cause of failure.
  ProcessResult unwritable = RunKtvcat({"export", "-o", "/nonexistent/x.csv", File(), "Songs"});
  EXPECT_EQ(unwritable.exit_status, 1);
  EXPECT_NE(unwritable.err.find("cannot write /nonexistent/x.csv"), std::string::npos)
      << unwritable.err;
}

TEST_F(ExportCommandTest, FaultsInTheFilterArePointedAtInTheUsersText) {
  // The semicolon is the 9th character of the filter. The excerpt shows the filter as typed, not
  // the SQL statement it becomes part of.
  ProcessResult run = RunKtvcat({"export", File(), "Songs", "--where", "code = 1; delete"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "ktvcat: export: --where: Unexpected character at character 9:\n"
            "  code = 1; delete\n"
            "          ^\n");
  // The caret counts terminal columns, not characters or bytes: 2 of indent, 4 for the two wide
  // characters and 2 for the comma and space make 8 spaces. Counting characters would give 6,
  // counting bytes 10. The first line of the message is cut off before comparing.
  ProcessResult order = RunKtvcat({"export", File(), "My Songs", "--order-by", "歌名, 价格"});
  EXPECT_EQ(order.exit_status, 1);
  EXPECT_EQ(order.err.substr(order.err.find('\n')), "\n  歌名, 价格\n        ^\n") << order.err;
}

// The pointed excerpt is printable as every message is: a byte that is not
// UTF-8 and a control character show as \xHH, and the caret still stands
// under the fault as shown.
TEST_F(ExportCommandTest, ThePointedExcerptIsPrintable) {
  // The raw byte must not appear in the message at all. It is shown as the four characters \xff,
  // and the caret stands under the backslash: 2 of indent plus the 5 characters of `code=`.
  ProcessResult bad_byte = RunKtvcat({"export", File(), "Songs", "--where", "code=\xff"});
  EXPECT_EQ(bad_byte.exit_status, 1);
  EXPECT_EQ(bad_byte.err.find('\xff'), std::string::npos) << "a raw byte 0xFF is printed";
  // Asserted before the substr below, which throws when it is given npos.
  ASSERT_NE(bad_byte.err.find(":\n"), std::string::npos) << bad_byte.err;
  EXPECT_EQ(bad_byte.err.substr(bad_byte.err.find(":\n")), ":\n  code=\\xff\n       ^\n")
      << bad_byte.err;
  // A filter that would change the terminal's colour if it were echoed as it is. Nine printable
  // characters precede the escape, so the caret follows 11 spaces.
  ProcessResult escape = RunKtvcat({"export", File(), "Songs", "--where", "code = 1 \x1b[31m"});
  EXPECT_EQ(escape.exit_status, 1);
  EXPECT_EQ(escape.err.find('\x1b'), std::string::npos) << "a raw escape is printed";
  ASSERT_NE(escape.err.find(":\n"), std::string::npos) << escape.err;
  EXPECT_EQ(escape.err.substr(escape.err.find(":\n")), ":\n  code = 1 \\x1b[31m\n           ^\n")
      << escape.err;
}

// Arguments that try to add a second statement, join another select, compare unlike types or name
// an unknown column. They must fail with status 1 and a message that quotes the telling part.
TEST_F(ExportCommandTest, TheFilterCanOnlyFilter) {
  struct Case {
    // Appended to the fixed arguments; the last element also labels a failure, so the list must
    // not be empty.
    std::vector<std::string> extra;
    std::string in_err;
  };
  // The statement separator, a union and a type mismatch are refused in --where, and a second
  // statement in --order-by is refused likewise.
  const Case cases[] = {
      {{"--where", "code = 1; delete from Songs"}, "code = 1; delete from Songs"},
      {{"--where", "code = 1 union select * from Songs"}, "union"},
      {{"--where", "name = 1"}, "Data type mismatch in criteria expression."},
      {{"--where", "nosuch = 1"}, "nosuch"},
      {{"--columns", "code,nosuch"}, "nosuch"},
      {{"--columns", "code,no\x1b\nsuch"}, "no\\x1b\\nsuch"},  // escaped for the terminal
      {{"--order-by", "code; drop"}, "drop"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"export", File(), "Songs"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProcessResult run = RunKtvcat(args);
    EXPECT_EQ(run.exit_status, 1) << c.extra.back();
    // rfind with start position 0 can match only at the front, so this asks whether the message
    // begins with the program's name.
    EXPECT_EQ(run.err.rfind("ktvcat: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.in_err), std::string::npos) << c.extra.back() << "\n" << run.err;
  }
  ProcessResult missing_table = RunKtvcat({"export", File(), "NoSuchTable"});
  EXPECT_EQ(missing_table.exit_status, 1);
  EXPECT_NE(missing_table.err.find("NoSuchTable"), std::string::npos) << missing_table.err;
}

// A table whose definition records more rows than a full read finds: the rows
// read are printed, then the command fails, naming the table.
// A definition's row count that the table's pages do not back is stale, not
// damage: the rows export as they are.
TEST_F(ExportCommandTest, TableWithAStaleRowCountExportsItsRows) {
  // The output of the untouched file serves as the expectation, so the test does not depend on how
  // the rows are rendered.
  const ProcessResult undamaged = RunKtvcat({"export", File(), "Songs"});
  ASSERT_EQ(undamaged.exit_status, 0) << undamaged.err;
  // The change is made on bytes in memory and saved as another file, because the other tests of
  // the suite still read File().
  std::vector<uint8_t> bytes = test_support::LoadBytes(File());
  // Songs holds four rows, so a recorded count of 5 claims one more than its pages can supply.
  test_support::SetRecordedRows(bytes, test_support::LargestTable(bytes).definition, 5);
  const std::string stale = folder_->File("stale.mdb");
  test_support::SaveBytes(stale, bytes);
  ProcessResult run = RunKtvcat({"export", stale, "Songs"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, undamaged.out);
}

// Comparison with mdb-reader. Its typed values are turned into comparable
// forms: exact where the rendering is exact, numbers within the 15 significant
// digits the rendering keeps.

// "[-]digits[.digits]" as an integer count of 1/10^scale; false if not of that form.
bool ParseScaled(std::string text, int scale, __int128* out) {
  // The sign is taken off first and put back at the end, so the digits are gathered as a
  // non-negative number.
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  // ".5" is refused for want of whole digits, and so is a fraction with more digits than the scale
  // can hold, as cutting it would hide a difference.
  if (whole.empty() || static_cast<int>(fraction.size()) > scale) return false;
  // Padding makes trailing zeros irrelevant: at scale 4, both "12.5" and "12.50" become the digits
  // 125000.
  fraction.append(scale - fraction.size(), '0');
  __int128 value = 0;
  for (char c : whole + fraction) {
    // An exponent or other stray character, as in "1e5", ends here with *out untouched;
    // ExpectSameValue then compares the values as doubles.
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *out = negative ? -value : value;
  return true;
}

// Seconds since 0000-01-01 of "YYYY-MM-DD[Thh:mm:ss[.sss]]" or "Thh:mm:ss" (day 1899-12-30).
std::optional<double> ParseDateSeconds(std::string text) {
  // An empty text stands for midnight of 1899-12-30, Access's day zero, and a text that starts
  // with T for a time on that day.
  if (text.empty()) text = "1899-12-30";
  if (text[0] == 'T') text = "1899-12-30" + text;
  int y, mo, d, h = 0, mi = 0;
  double s = 0;
  // sscanf returns the number of fields filled: 3 for a bare date, 6 for a date with a time. Hours
  // or minutes without seconds give 4 or 5 and are refused.
  const int fields = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
  if (fields != 3 && fields != 6) return std::nullopt;
  // Days from civil (proleptic Gregorian).
  y -= mo <= 2;
  // The year was moved to start in March, so a leap day falls at its end. An era is 400 years, or
  // 146097 days. The plain division relies on years that are not negative.
  const int era = y / 400;
  const int yoe = y - era * 400;
  // Days since 1 March. The months from March to July have 153 days in 5 months, a pattern that
  // repeats and that the integer division reproduces. 1 March gives 0; 2 January gives (153 * 10 +
  // 2) / 5 + 2 - 1 = 307.
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2024-01-02 the shifted year is 2023: era 5, year 23 of it, day 23 * 365 + 5 + 307 = 8707,
  // in total 5 * 146097 + 8707 = 739192. The count starts at 0000-03-01; callers only subtract two
  // results, so the origin cancels out.
  const double days = era * 146097.0 + doe;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

// Compares one exported cell with mdb-reader's value for it, choosing the comparison by
// mdb-reader's type name. Exported values are JSON strings or null, so numbers are compared as
// text where the text is exact and as doubles otherwise.
void ExpectSameValue(const std::string& type, const nlohmann::json& ours,
                     const nlohmann::json& theirs) {
  // Checked first, because the typed reads below throw on null.
  if (theirs.is_null()) {
    EXPECT_TRUE(ours.is_null()) << ours;
    return;
  }
  ASSERT_TRUE(ours.is_string()) << "ours: " << ours << ", mdb-reader: " << theirs;
  const std::string text = ours;
  if (type == "boolean") {
    EXPECT_EQ(text, theirs.get<bool>() ? "-1" : "0");
  } else if (type == "byte" || type == "integer" || type == "long" || type == "bigint") {
    // The reader's integers may arrive as JSON numbers or as strings; both are brought to decimal
    // text.
    EXPECT_EQ(text, theirs.is_string() ? theirs.get<std::string>()
                                       : std::to_string(theirs.get<int64_t>()));
  } else if (type == "float" || type == "double" ||
             (type == "numeric" && text.find_first_of("Ee") != std::string::npos)) {
    // A numeric written with an exponent is handled here as well, ahead of the exact branch below,
    // since ParseScaled cannot read exponents. The tolerance is relative: 1.25e-13 for 12.5, and
    // none at all for 0.
    const double expected = theirs.is_string()
                                ? std::strtod(theirs.get<std::string>().c_str(), nullptr)
                                : theirs.get<double>();
    const double got = std::strtod(text.c_str(), nullptr);
    EXPECT_NEAR(got, expected, std::abs(expected) * 1e-14) << text << " vs " << theirs;
  } else if (type == "currency" || type == "numeric") {
    const std::string their_text = theirs.is_string() ? theirs.get<std::string>() : theirs.dump();
    __int128 a = 0, b = 0;
    // Exact when both sides are plain decimals: "12.50" and "12.5" scale to the same integer.
    // Otherwise the comparison falls back to doubles with the relative tolerance.
    if (ParseScaled(text, 28, &a) && ParseScaled(their_text, 28, &b)) {
      EXPECT_TRUE(a == b) << text << " vs " << their_text;
    } else {
      const double expected = std::strtod(their_text.c_str(), nullptr);
      EXPECT_NEAR(std::strtod(text.c_str(), nullptr), expected, std::abs(expected) * 1e-14)
          << text << " vs " << their_text;
    }
  } else if (type == "datetime") {
    const auto got = ParseDateSeconds(text);
    const auto expected = ParseDateSeconds(theirs["date"].get<std::string>());
    // Both must have parsed before they are dereferenced below; ASSERT leaves this function at
    // once if either did not.
    ASSERT_TRUE(got && expected) << text << " vs " << theirs;
    // Ours is rounded to whole seconds; mdb-reader keeps milliseconds.
    EXPECT_LE(std::abs(*got - *expected), 0.5) << text << " vs " << theirs;
  } else if (type == "binary" || type == "ole") {
    const std::string base64 = theirs["base64"];
    // A binary value is a fixed three-byte mark followed by its base64 text. An empty one has no
    // mark, so it looks the same as an empty text.
    EXPECT_EQ(text, base64.empty() ? "" : "\xEF\x82\xBF" + base64);
  } else if (type == "repid") {
    std::string upper = theirs;
    // The export writes these identifiers in upper case. The cast to unsigned char is needed
    // because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(text, upper);
  } else {
    EXPECT_EQ(text, theirs.get<std::string>());
  }
}

TEST(ExportInteropTest, EveryTableOfTheRealFilesAgreesWithMdbReader) {
  const std::vector<std::string> files = test_support::AccessSampleFiles();
  // The comparison depends on an outside tool, so where it cannot run the test is skipped with the
  // reason and does not fail.
  if (std::string reason = test_support::MdbReaderUnavailableReason(); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  int tables_compared = 0;
  for (const std::string& file : files) {
    if (file.ends_with("passwordV2000.mdb")) continue;  // refused by design
    SCOPED_TRACE(file);
    const nlohmann::json theirs = test_support::DumpWithMdbReader(file);
    for (const auto& [name, table] : theirs["tables"].items()) {
      SCOPED_TRACE(name);
      ProcessResult run = RunKtvcat({"export", file, name, "--format", "jsonl"});
      ASSERT_EQ(run.exit_status, 0) << run.err;
      std::vector<nlohmann::json> rows;
      std::istringstream lines(run.out);
      for (std::string line; std::getline(lines, line);)
        rows.push_back(nlohmann::json::parse(line));
      // Asserted before the loop, which indexes both sides with the same row number.
      ASSERT_EQ(rows.size(), table["rows"].size());
      const auto& columns = table["columns"];
      for (size_t r = 0; r < rows.size(); ++r) {
        // An equal number of keys, together with the check below that each of the reader's columns
        // is present, means that the names agree and none is extra.
        ASSERT_EQ(rows[r].size(), columns.size()) << "row " << r + 1;
        for (size_t c = 0; c < columns.size(); ++c) {
          const std::string column = columns[c]["name"];
          SCOPED_TRACE("row " + std::to_string(r + 1) + ", column " + column);
          ASSERT_TRUE(rows[r].contains(column));
          // Exported rows are objects keyed by column name, the reader's rows are arrays in column
          // order; the column list ties the two together.
          ExpectSameValue(columns[c]["type"], rows[r][column], table["rows"][r][c]);
        }
      }

      // CSV of the same rows: a header and one record per row (RFC 4180 records
      // may span lines, so compare with a CSV of our own JSON values instead).
      ProcessResult csv = RunKtvcat({"export", file, name});
      ASSERT_EQ(csv.exit_status, 0) << csv.err;
      std::string expected_csv;
      for (size_t c = 0; c < columns.size(); ++c) {
        expected_csv += (c ? "," : "") + columns[c]["name"].get<std::string>();
      }
      expected_csv += "\r\n";
      for (const auto& row : rows) {
        for (size_t c = 0; c < columns.size(); ++c) {
          if (c) expected_csv += ",";
          const auto& value = row[columns[c]["name"].get<std::string>()];
          // The comma is already written, so NULL leaves an empty field without quotes.
          if (value.is_null()) continue;
          const std::string text = value;
          // An empty text is quoted to keep it apart from NULL. Other texts are quoted only for a
          // comma, a quote, CR or LF, and inner quotes are doubled: say "hi" becomes "say ""hi""".
          if (text.empty() || text.find_first_of(",\"\r\n") != std::string::npos) {
            std::string quoted;
            for (char ch : text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
            expected_csv += "\"" + quoted + "\"";
          } else {
            expected_csv += text;
          }
        }
        expected_csv += "\r\n";
      }
      // EXPECT_TRUE and not EXPECT_EQ, so that a mismatch does not print two whole tables.
      EXPECT_TRUE(csv.out == expected_csv) << "CSV and JSON Lines disagree";
      ++tables_compared;
    }
  }
  // Keeps the test from passing without having compared anything, as it would with an empty list
  // of files.
  EXPECT_GT(tables_compared, 10);
}

// An output that calls `first_write` once, when the first row reaches it.
class FirstWriteHook : public std::stringbuf {
 public:
  explicit FirstWriteHook(std::function<void()> first_write) : first_write_(first_write) {}

 protected:
  // Text written in bulk arrives here and single characters in overflow when the buffer has no
  // room, so the hook runs whichever way the first output comes.
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    Hook();
    return std::stringbuf::xsputn(text, count);
  }
  int_type overflow(int_type c) override {
    Hook();
    return std::stringbuf::overflow(c);
  }

 private:
  void Hook() {
    // The callback is swapped for null before it is called, so it runs at most once, even if it
    // were to write to this same stream.
    if (first_write_) std::exchange(first_write_, nullptr)();
  }
  std::function<void()> first_write_;
};

// A source cut short while its rows are exported (another program saving
// over it) is said to have changed, as convert says it, not to be damaged.
TEST(ExportSourceChangeTest, ASourceSavedOverWhileItIsReadIsSaidToHaveChanged) {
  ScratchFolder folder;
  const std::string source = folder.File("Song.mdb");
  // The catalogue must be large enough that much of the file is still unread when the first output
  // is written.
  mdbgen::WriteCatalogue({.songs = 3000, .seed = 1, .now = "2026-06-01T00:00:00"}, source);
  const auto size = std::filesystem::file_size(source);
  // Cuts the file to a third of its size at the first write, so pages that the export still needs
  // are gone by the time it asks for them.
  FirstWriteHook hook([&] { std::filesystem::resize_file(source, size / 3); });
  std::ostream out(&hook);
  std::ostringstream err;
  cli::ExportArguments arguments;
  arguments.source = source;
  arguments.table = "ok_song";
  EXPECT_EQ(cli::RunExportCommand(arguments, out, err), 1);
  // The open parenthesis at the end is deliberate: the detail that follows it is left unchecked.
  EXPECT_NE(err.str().find("the source database \"" + source + "\" changed during the run ("),
            std::string::npos)
      << err.str();
  // The symptom the reader meets is a file that is too short; the message must give the cause
  // instead.
  EXPECT_EQ(err.str().find("truncated"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace ktvcat

namespace ktvcat {
namespace {

// One cell of a sheet as the spreadsheet's XML holds it: its type attribute
// ("inlineStr" or "s" for text, "" or "n" for a number), its text or number,
// and the number format of its style ("@", "General", "yyyy-mm-dd", ...).
struct SheetCell {
  std::string type;
  // Kept as it stands in the XML, entities undecoded, so `<Live>` is expected as `&lt;Live&gt;`.
  std::string value;
  std::string format;
  // Lets EXPECT_EQ compare whole maps of cells.
  bool operator==(const SheetCell&) const = default;
};

// Found by gtest through the namespace of SheetCell, so a failed comparison prints readable cells
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SheetCell& cell) {
  return out << "{" << cell.type << ", " << cell.value << ", " << cell.format << "}";
}

// The cells of the first sheet of the spreadsheet at `path`, by reference
// ("A1"), read back with unzip from the XML inside it.
std::map<std::string, SheetCell> ReadSheet(const std::string& path) {
  const std::string sheet =
      test_support::CommandOutput({"unzip", "-p", path, "xl/worksheets/sheet1.xml"});
  const std::string styles = test_support::CommandOutput({"unzip", "-p", path, "xl/styles.xml"});
  // Number formats: the built-in ones used here, then the workbook's own.
  std::map<std::string, std::string> formats = {{"0", "General"}, {"49", "@"}};
  const std::regex custom("<numFmt numFmtId=\"(\\d+)\" formatCode=\"([^\"]*)\"");
  // A format the workbook defines is added to the two built-in ones, or replaces one that has the
  // same id.
  for (std::sregex_iterator it(styles.begin(), styles.end(), custom), end; it != end; ++it) {
    formats[(*it)[1]] = (*it)[2];
  }
  // The position in this list is the style number that a cell's `s` attribute refers to, so the
  // order of the entries matters.
  std::vector<std::string> style_formats;
  // The search is confined to the cellXfs section because other parts of the stylesheet hold xf
  // elements too, and counting those would shift the style numbers.
  const std::string xfs = styles.substr(styles.find("<cellXfs"));
  const std::regex xf("<xf numFmtId=\"(\\d+)\"");
  for (std::sregex_iterator it(xfs.begin(), xfs.begin() + xfs.find("</cellXfs>"), xf), end;
       it != end; ++it) {
    // at() throws for a built-in format that is not in the list above, so an unexpected one cannot
    // go unnoticed.
    style_formats.push_back(formats.at((*it)[1]));
  }
  std::map<std::string, SheetCell> cells;
  // Groups 1, 3, 5 and 6 are the reference, style, type and content. A cell written as a
  // self-closing element does not match and is therefore absent from the result.
  const std::regex cell("<c r=\"([A-Z]+[0-9]+)\"( s=\"(\\d+)\")?( t=\"(\\w+)\")?>(.*?)</c>");
  const std::regex content("<v>([^<]*)</v>|<t[^>]*>([^<]*)</t>");
  for (std::sregex_iterator it(sheet.begin(), sheet.end(), cell), end; it != end; ++it) {
    const std::string inner = (*it)[6];
    std::smatch value;
    std::regex_search(inner, value, content);
    // `<c r="C2" s="2"><v>12</v></c>` becomes C2 with an empty type, the value 12 and the format
    // of style 2. A cell without `s` has style 0, the default.
    cells[(*it)[1]] = {(*it)[5], value[1].matched ? value[1].str() : value[2].str(),
                       style_formats.at((*it)[3].matched ? std::stoul((*it)[3]) : 0)};
  }
  return cells;
}

class ExportSpreadsheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<ScratchFolder>("cli-export-xlsx");
    mdbgen::DatabaseSpec layout;
    // The first row holds ordinary values. The second holds the edges: a code of mostly zeros, an
    // empty text, NULLs, the largest Currency amount and a date before 1900.
    layout.tables.push_back({"OK_Song",
                             {{.name = "S_CODE", .kind = mdbgen::ColumnKind::kText},
                              {.name = "S_NAME", .kind = mdbgen::ColumnKind::kText},
                              {.name = "S_COUNT", .kind = mdbgen::ColumnKind::kLongInteger},
                              {.name = "S_PRICE", .kind = mdbgen::ColumnKind::kCurrency},
                              {.name = "S_IFNEW", .kind = mdbgen::ColumnKind::kBoolean},
                              {.name = "S_INPUTDATE", .kind = mdbgen::ColumnKind::kDateTime},
                              {.name = "S_DAY", .kind = mdbgen::ColumnKind::kDateTime}},
                             {{"04780083", "吻别 <Live> & \"more\"", 12, "12.5", true,
                               "2026-06-04T12:30:00", "2026-06-04"},
                              {"00000001", "", nullptr, "922337203685477.5807", false,
                               "1899-12-29T06:00:00", nullptr}}});
    mdbgen::WriteDatabase(layout, File());
  }
  static void TearDownTestSuite() { folder_.reset(); }
  static std::string File() { return folder_->File("songs.mdb"); }
  static inline std::unique_ptr<ScratchFolder> folder_;
};

// Codes stay text, counts and prices are numbers, dates are dates in a date
// format; NULL and an empty text are empty cells; what a spreadsheet cannot
// hold exactly (19 digits, a date before 1900) is text as export renders it.
TEST_F(ExportSpreadsheetTest, CellsFollowTheAccessTypesOfTheColumns) {
  const std::string xlsx = folder_->File("songs.xlsx");
  const ProcessResult run =
      RunKtvcat({"export", "--format", "xlsx", "-o", xlsx, File(), "ok_song"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::map<std::string, SheetCell> cells = ReadSheet(xlsx);
  // Dates are day numbers with the time as a fraction: 2026-06-04 is 46177 and 12:30 adds
  // 0.5208333. F2 has a time of day and G2 has none, hence their different formats. B3, C3 and G3
  // are left out because they hold nothing.
  const std::map<std::string, SheetCell> expected = {
      // The header row, in bold (its own style, of the General format).
      {"A1", {"inlineStr", "S_CODE", "General"}},
      {"B1", {"inlineStr", "S_NAME", "General"}},
      {"C1", {"inlineStr", "S_COUNT", "General"}},
      {"D1", {"inlineStr", "S_PRICE", "General"}},
      {"E1", {"inlineStr", "S_IFNEW", "General"}},
      {"F1", {"inlineStr", "S_INPUTDATE", "General"}},
      {"G1", {"inlineStr", "S_DAY", "General"}},
      {"A2", {"inlineStr", "04780083", "@"}},
      {"B2", {"inlineStr", "吻别 &lt;Live&gt; &amp; \"more\"", "@"}},
      {"C2", {"", "12", "General"}},
      {"D2", {"", "12.5", "General"}},
      {"E2", {"", "-1", "General"}},
      {"F2", {"", "46177.52083333334", "yyyy-mm-dd hh:mm:ss"}},
      {"G2", {"", "46177", "yyyy-mm-dd"}},
      {"A3", {"inlineStr", "00000001", "@"}},
      {"D3", {"inlineStr", "922337203685477.5807", "@"}},
      {"E3", {"", "0", "General"}},
      {"F3", {"inlineStr", "1899-12-29T06:00:00", "@"}},
  };
  // Comparing whole maps also catches a cell that should not be there.
  EXPECT_EQ(cells, expected);
}

// To standard output when it is a file or pipe (the same spreadsheet), never
// to a terminal: status 2 and a sentence asking for -o.
TEST_F(ExportSpreadsheetTest, StandardOutputOnlyWhenItIsNoTerminal) {
  const ProcessResult run = RunKtvcat({"export", "--format", "xlsx", File(), "OK_Song"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The four bytes that open a zip archive, which is what an xlsx file is.
  ASSERT_EQ(run.out.substr(0, 4), std::string("PK\x03\x04", 4));
  const std::string piped = folder_->Write("piped.xlsx", run.out);
  EXPECT_EQ(ReadSheet(piped).at("A2"), (SheetCell{"inlineStr", "04780083", "@"}));

  // Called in process, because the flag can then say the output is a terminal without there being
  // one.
  cli::ExportArguments arguments;
  arguments.source = File();
  arguments.table = "OK_Song";
  arguments.format = "xlsx";
  std::ostringstream out;
  std::ostringstream err;
  // Status 2 marks a mistake in how the command was called, as opposed to 1 for an export that
  // failed. The refusal has to come before the first byte is written.
  EXPECT_EQ(cli::RunExportCommand(arguments, out, err, /*out_is_terminal=*/true), 2);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "ktvcat: export: a spreadsheet (xlsx) is binary and is not written to a terminal; "
            "give -o FILE.xlsx, or send standard output to a file\n"
            "Run \"ktvcat export --help\" for usage.\n");
  // A byte-order mark is for CSV only.
  const ProcessResult bom = RunKtvcat({"export", "--format", "xlsx", "--bom", File(), "OK_Song"});
  EXPECT_EQ(bom.exit_status, 2);
  EXPECT_NE(bom.err.find("a byte-order mark is for CSV only, not for a spreadsheet"),
            std::string::npos)
      << bom.err;
}

// openpyxl, an independent reader of spreadsheets (Debian's python3-openpyxl),
// reads every cell of a whole song table as the CSV export gives it: codes
// as text, counts as numbers, input dates as dates (to the second), a NULL
// input date as an empty cell.
TEST(ExportSpreadsheetReaderTest, OpenpyxlReadsWhatTheCsvHolds) {
  const ScratchFolder folder("cli-export-xlsx");
  const std::string source = folder.File("Song.mdb");
  mdbgen::WriteCatalogue({.songs = 2000, .seed = 1, .now = "2026-06-01T00:00:00"}, source);
  const std::vector<std::string> columns = {"--columns",
                                            "S_CODE,S_NAME,S_COUNT,S_INPUTDATE,S_IFUSED"};
  std::vector<std::string> csv = {"export", source, "ok_song", "-o", folder.File("songs.csv")};
  std::vector<std::string> xlsx = {"export",   source, "ok_song", "-o", folder.File("songs.xlsx"),
                                   "--format", "xlsx"};
  // Pointers, so that the same column list is appended to both argument lists before each is run.
  for (auto* args : {&csv, &xlsx}) {
    args->insert(args->end(), columns.begin(), columns.end());
    const ProcessResult run = RunKtvcat(*args);
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }
  // The script turns each spreadsheet value into the text CSV would hold and collects the
  // differences. zip stops at the shorter side, so both row counts are printed as well. The kinds
  // skip row 1, whose headers are text in every column.
  const char* compare = R"(
import csv, datetime, sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
rows = list(csv.reader(open(sys.argv[2], newline="", encoding="utf-8")))
kinds, mismatches = set(), []
for number, (cells, fields) in enumerate(zip(sheet.iter_rows(), rows), 1):
    for cell, field in zip(cells, fields):
        value = cell.value
        if number > 1:
            kinds.add((cell.column, cell.data_type, type(value).__name__))
        text = "" if value is None else value.isoformat() if isinstance(value, datetime.datetime) else str(value)
        if text != field:
            mismatches.append((number, cell.coordinate, text, field))
print(sheet.max_row, len(rows), sorted(kinds), mismatches[:3])
)";
  const std::string result = test_support::CommandOutput(
      {"/usr/bin/python3", "-c", compare, folder.File("songs.xlsx"), folder.File("songs.csv")});
  // 2000 songs and a header make 2001 rows on both sides. Column 4 shows two kinds, dates and
  // empty cells, so the data is known to hold NULL dates; the empty list at the end means no cell
  // differed.
  EXPECT_EQ(result,
            "2001 2001 [(1, 's', 'str'), (2, 's', 'str'), (3, 'n', 'int'), "
            "(4, 'd', 'datetime'), (4, 'n', 'NoneType'), (5, 'n', 'int')] []\n");
}

// A table that cannot be read leaves no spreadsheet behind.
TEST_F(ExportSpreadsheetTest, AFailedExportLeavesNoFile) {
  // A name no other test of the suite writes, so the file's absence afterwards is due to this run
  // alone.
  const std::string xlsx = folder_->File("none.xlsx");
  const ProcessResult run = RunKtvcat({"export", "--format", "xlsx", "-o", xlsx, File(), "nope"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("nope"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(xlsx));
}

}  // namespace
}  // namespace ktvcat
