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
#include <sstream>
#include <utility>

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

class ExportCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<ScratchFolder>("cli-export");
    mdbgen::DatabaseSpec layout;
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
    layout.tables.push_back(
        {"My Songs", {{.name = "歌名", .kind = mdbgen::ColumnKind::kText}}, {{"月亮代表我的心"}}});
    layout.tables.push_back(
        {"~TMPCLP41231", {{.name = "n", .kind = mdbgen::ColumnKind::kLongInteger}}, {{7}}});
    mdbgen::WriteDatabase(layout, File());
  }
  static void TearDownTestSuite() { folder_.reset(); }
  static std::string File() { return folder_->File("songs.mdb"); }
  static inline std::unique_ptr<ScratchFolder> folder_;
};

// Large Numbers export as integers, filter and sort as integers; a column
// whose values cannot be read fails the export with exit status 1 and a
// message naming table, row and column, and the other columns still export.
TEST(ExportNewerColumnsTest, LargeNumbersAndUnreadableColumns) {
  const ScratchFolder folder("cli-export");
  mdbgen::DatabaseSpec layout;
  layout.format_version = 5;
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

  ProcessResult run =
      RunKtvcat({"export", file, "Plays", "--columns", "id,total", "--where",
                 "total > 9007199254740992 or total < 0", "--order-by", "total desc"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "id,total\r\n2,9007199254740993\r\n3,-9223372036854775808\r\n");
  run = RunKtvcat({"export", file, "Plays", "--columns", "total", "--format", "jsonl"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"total\":\"42\"}\n{\"total\":\"9007199254740993\"}\n"
            "{\"total\":\"-9223372036854775808\"}\n{\"total\":null}\n");

  run = RunKtvcat({"export", file, "Plays"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(
      run.err.find(
          "cannot read table \"Plays\" of the Access database \"" + file +
          "\", row 1 in storage order, column \"tags\": it is an attachment or multi-value field"),
      std::string::npos)
      << run.err;
}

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

TEST_F(ExportCommandTest, TableNamesAreTakenAsGiven) {
  ProcessResult spaced = RunKtvcat({"export", File(), "My Songs"});
  ASSERT_EQ(spaced.exit_status, 0) << spaced.err;
  EXPECT_EQ(spaced.out, "歌名\r\n月亮代表我的心\r\n");
  ProcessResult temporary = RunKtvcat({"export", File(), "~TMPCLP41231", "--format", "jsonl"});
  ASSERT_EQ(temporary.exit_status, 0) << temporary.err;
  EXPECT_EQ(temporary.out, "{\"n\":\"7\"}\n");
}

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
  EXPECT_EQ(RunKtvcat({"export", "-o", never, File(), "NoSuchTable"}).exit_status, 1);
  EXPECT_FALSE(std::filesystem::exists(never));
  ProcessResult unwritable = RunKtvcat({"export", "-o", "/nonexistent/x.csv", File(), "Songs"});
  EXPECT_EQ(unwritable.exit_status, 1);
  EXPECT_NE(unwritable.err.find("cannot write /nonexistent/x.csv"), std::string::npos)
      << unwritable.err;
}

TEST_F(ExportCommandTest, FaultsInTheFilterArePointedAtInTheUsersText) {
  ProcessResult run = RunKtvcat({"export", File(), "Songs", "--where", "code = 1; delete"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err,
            "ktvcat: export: --where: Unexpected character at character 9:\n"
            "  code = 1; delete\n"
            "          ^\n");
  ProcessResult order = RunKtvcat({"export", File(), "My Songs", "--order-by", "歌名, 价格"});
  EXPECT_EQ(order.exit_status, 1);
  EXPECT_EQ(order.err.substr(order.err.find('\n')), "\n  歌名, 价格\n        ^\n") << order.err;
}

TEST_F(ExportCommandTest, TheFilterCanOnlyFilter) {
  struct Case {
    std::vector<std::string> extra;
    std::string in_err;
  };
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
  const ProcessResult undamaged = RunKtvcat({"export", File(), "Songs"});
  ASSERT_EQ(undamaged.exit_status, 0) << undamaged.err;
  std::vector<uint8_t> bytes = test_support::LoadBytes(File());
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
  bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (whole.empty() || static_cast<int>(fraction.size()) > scale) return false;
  fraction.append(scale - fraction.size(), '0');
  __int128 value = 0;
  for (char c : whole + fraction) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  *out = negative ? -value : value;
  return true;
}

// Seconds since 0000-01-01 of "YYYY-MM-DD[Thh:mm:ss[.sss]]" or "Thh:mm:ss" (day 1899-12-30).
std::optional<double> ParseDateSeconds(std::string text) {
  if (text.empty()) text = "1899-12-30";
  if (text[0] == 'T') text = "1899-12-30" + text;
  int y, mo, d, h = 0, mi = 0;
  double s = 0;
  const int fields = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%lf", &y, &mo, &d, &h, &mi, &s);
  if (fields != 3 && fields != 6) return std::nullopt;
  // Days from civil (proleptic Gregorian).
  y -= mo <= 2;
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const double days = era * 146097.0 + doe;
  return days * 86400 + h * 3600 + mi * 60 + s;
}

void ExpectSameValue(const std::string& type, const nlohmann::json& ours,
                     const nlohmann::json& theirs) {
  if (theirs.is_null()) {
    EXPECT_TRUE(ours.is_null()) << ours;
    return;
  }
  ASSERT_TRUE(ours.is_string()) << "ours: " << ours << ", mdb-reader: " << theirs;
  const std::string text = ours;
  if (type == "boolean") {
    EXPECT_EQ(text, theirs.get<bool>() ? "-1" : "0");
  } else if (type == "byte" || type == "integer" || type == "long" || type == "bigint") {
    EXPECT_EQ(text, theirs.is_string() ? theirs.get<std::string>()
                                       : std::to_string(theirs.get<int64_t>()));
  } else if (type == "float" || type == "double" ||
             (type == "numeric" && text.find_first_of("Ee") != std::string::npos)) {
    const double expected = theirs.is_string()
                                ? std::strtod(theirs.get<std::string>().c_str(), nullptr)
                                : theirs.get<double>();
    const double got = std::strtod(text.c_str(), nullptr);
    EXPECT_NEAR(got, expected, std::abs(expected) * 1e-14) << text << " vs " << theirs;
  } else if (type == "currency" || type == "numeric") {
    const std::string their_text = theirs.is_string() ? theirs.get<std::string>() : theirs.dump();
    __int128 a = 0, b = 0;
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
    ASSERT_TRUE(got && expected) << text << " vs " << theirs;
    // Ours is rounded to whole seconds; mdb-reader keeps milliseconds.
    EXPECT_LE(std::abs(*got - *expected), 0.5) << text << " vs " << theirs;
  } else if (type == "binary" || type == "ole") {
    const std::string base64 = theirs["base64"];
    EXPECT_EQ(text, base64.empty() ? "" : "\xEF\x82\xBF" + base64);
  } else if (type == "repid") {
    std::string upper = theirs;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(text, upper);
  } else {
    EXPECT_EQ(text, theirs.get<std::string>());
  }
}

TEST(ExportInteropTest, EveryTableOfTheRealFilesAgreesWithMdbReader) {
  const std::vector<std::string> files = test_support::AccessSampleFiles();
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
      ASSERT_EQ(rows.size(), table["rows"].size());
      const auto& columns = table["columns"];
      for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(rows[r].size(), columns.size()) << "row " << r + 1;
        for (size_t c = 0; c < columns.size(); ++c) {
          const std::string column = columns[c]["name"];
          SCOPED_TRACE("row " + std::to_string(r + 1) + ", column " + column);
          ASSERT_TRUE(rows[r].contains(column));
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
          if (value.is_null()) continue;
          const std::string text = value;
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
      EXPECT_TRUE(csv.out == expected_csv) << "CSV and JSON Lines disagree";
      ++tables_compared;
    }
  }
  EXPECT_GT(tables_compared, 10);
}

// An output that calls `first_write` once, when the first row reaches it.
class FirstWriteHook : public std::stringbuf {
 public:
  explicit FirstWriteHook(std::function<void()> first_write) : first_write_(first_write) {}

 protected:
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
    if (first_write_) std::exchange(first_write_, nullptr)();
  }
  std::function<void()> first_write_;
};

// A source cut short while its rows are exported (another program saving
// over it) is said to have changed, as convert says it, not to be damaged.
TEST(ExportSourceChangeTest, ASourceSavedOverWhileItIsReadIsSaidToHaveChanged) {
  ScratchFolder folder;
  const std::string source = folder.File("Song.mdb");
  mdbgen::WriteCatalogue({.songs = 3000, .seed = 1, .now = "2026-06-01T00:00:00"}, source);
  const auto size = std::filesystem::file_size(source);
  FirstWriteHook hook([&] { std::filesystem::resize_file(source, size / 3); });
  std::ostream out(&hook);
  std::ostringstream err;
  cli::ExportArguments arguments;
  arguments.source = source;
  arguments.table = "ok_song";
  EXPECT_EQ(cli::RunExportCommand(arguments, out, err), 1);
  EXPECT_NE(err.str().find("the source database \"" + source + "\" changed during the run ("),
            std::string::npos)
      << err.str();
  EXPECT_EQ(err.str().find("truncated"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace ktvcat
