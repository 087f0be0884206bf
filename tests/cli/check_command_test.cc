// `ktvcat check` end to end: the built binary on a catalogue with a planted
// problem of each kind (planted_catalogue.json), on a clean one, and on one
// with warnings only.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"
#include "support/catalogue_fixture.h"

namespace ktvcat {
namespace {

using test_support::ProcessResult;
using test_support::RunKtvcat;
using test_support::ScratchFolder;

// Passed as --now so that the verdict on dates does not depend on the day the tests run. The
// planted date 2027-03-01 lies after it.
constexpr char kNow[] = "2026-12-15T12:00:00";

// Builds the database from its JSON description inside the given folder, so the returned path is
// good for as long as that folder lives.
std::string WritePlanted(const ScratchFolder& folder) {
  std::ifstream in(std::string(KTVCAT_SOURCE_DIR) + "/tests/cli/planted_catalogue.json");
  const std::string path = folder.File("planted.mdb");
  mdbgen::WriteDatabase(mdbgen::ParseDescription(nlohmann::json::parse(in)), path);
  return path;
}

// The names are those of the JSON report; the text report prints titles instead, which the text
// test spells out itself.
struct KindCount {
  const char* kind;
  const char* severity;
  // Counts problems, not distinct codes: two codes that each occur on two rows make 4. The table
  // adds up to 6 errors and 9 warnings, the totals the tests below expect.
  int count;
};

// What planted_catalogue.json holds, kind by kind, in report order.
const KindCount kPlanted[] = {
    {"missing_column", "error", 1},        // OK_Songer has no SR_SEXNAME
    {"unusable_column_type", "error", 1},  // SR_ORDER is an OLE Object
    {"duplicate_code", "error", 4},        // language 2 twice, song S001 twice in use
    {"unknown_singer", "warning", 1},      // 0009
    {"hidden_singer", "warning", 1},       // 0003
    {"unknown_language", "warning", 1},    // 5
    {"unknown_song_type", "warning", 1},   // 8
    {"empty_song_code", "warning", 1},       {"empty_song_name", "warning", 1},
    {"future_input_date", "warning", 1},      // 2027-03-01
    {"duplicate_lookup_code", "warning", 2},  // singer 0001 twice
};

TEST(CheckCommandTest, ListsEveryPlantedProblemByKindAndFails) {
  ScratchFolder folder;
  const std::string source = WritePlanted(folder);
  const ProcessResult run = RunKtvcat({"check", "--now", kNow, source});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  // This loop looks just for the severity words; the kinds and their counts in the text are pinned
  // by the ending further down.
  for (const KindCount& expected : kPlanted) {
    SCOPED_TRACE(expected.kind);
    EXPECT_NE(run.out.find(std::string(expected.severity) + ": "), std::string::npos);
  }
  // Heading and first row are matched as one string, so the row must follow its heading directly.
  EXPECT_NE(run.out.find("error: duplicate code (the catalogue's key refuses it): 4\n"
                         "  OK_Language row 2, l_code = \"2\": l_name \"粤语\", 2 rows share the "
                         "code\n"),
            std::string::npos)
      << run.out;
  // Each row sharing a code gets its own line with its own song name, so that a reader can tell
  // which of them to change.
  EXPECT_NE(run.out.find("  ok_song row 1, S_Code = \"S001\": S_NAME \"吻别\", 2 rows share the "
                         "code\n  ok_song row 3, S_Code = \"S001\": S_NAME \"一千个伤心的理由\""),
            std::string::npos)
      << run.out;
  // The report ends with the count of each kind again and the verdict.
  const std::string ending =
      "summary:\n"
      "  error: missing column: 1\n"
      "  error: column of a type the conversion cannot use: 1\n"
      "  error: duplicate code (the catalogue's key refuses it): 4\n"
      "  warning: singer code missing from OK_Songer: 1\n"
      "  warning: singer code of a hidden singer (SR_IfShow not 1): 1\n"
      "  warning: language code missing from OK_Language: 1\n"
      "  warning: song type code missing from ok_songtype: 1\n"
      "  warning: song without a code: 1\n"
      "  warning: song without a name: 1\n"
      "  warning: input date in the future: 1\n"
      "  warning: code shared by rows of a lookup table without a key: 2\n" +
      source + ": 6 errors, 9 warnings; convert would fail (rows count in storage order)\n";
  // Guards the subtraction below: on a shorter output the unsigned difference would wrap around
  // and substr would throw.
  ASSERT_GE(run.out.size(), ending.size());
  EXPECT_EQ(run.out.substr(run.out.size() - ending.size()), ending) << run.out;

  // --summary: that ending alone.
  const ProcessResult summary = RunKtvcat({"check", "--summary", "--now", kNow, source});
  EXPECT_EQ(summary.exit_status, 1) << summary.err;
  // Equality, not a search: the summary must not carry a single row line.
  EXPECT_EQ(summary.out, ending);
  // Status 2 stands for a wrong command line, as against 1 for a catalogue that failed the check.
  EXPECT_EQ(RunKtvcat({"check", "--summary", "--json", source}).exit_status, 2)
      << "--summary and --json exclude each other";
  // The unused song (row 11) repeats a code and names unknown codes, and is not listed.
  EXPECT_EQ(run.out.find("row 11"), std::string::npos) << run.out;
  // No progress without a terminal unless asked: a scheduled job's mail stays clean.
  EXPECT_EQ(run.err.find("rows"), std::string::npos) << run.err;
  // Progress goes to the error stream, so it can be asked for without disturbing the report on
  // standard output.
  const ProcessResult lines =
      RunKtvcat({"check", "--progress", "--summary", "--now", kNow, source});
  EXPECT_EQ(lines.exit_status, 1) << lines.err;
  EXPECT_NE(lines.err.find("ok_song: 10 rows\n"), std::string::npos) << lines.err;
  EXPECT_EQ(RunKtvcat({"check", "--progress", "--no-progress", source}).exit_status, 2)
      << "--progress and --no-progress exclude each other";
}

TEST(CheckCommandTest, JsonGroupsTheProblemsByKindWithCounts) {
  ScratchFolder folder;
  const std::string source = WritePlanted(folder);
  const ProcessResult run = RunKtvcat({"check", "--json", "--now", kNow, source});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const nlohmann::json report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["source"], source);
  EXPECT_EQ(report["errors"], 6);
  EXPECT_EQ(report["warnings"], 9);
  EXPECT_EQ(report["conversion_fails"], true);
  // An assertion, because the loop indexes the report by the positions of the expected table; this
  // also ties the order of the kinds.
  ASSERT_EQ(report["kinds"].size(), std::size(kPlanted));
  for (size_t k = 0; k < std::size(kPlanted); ++k) {
    const nlohmann::json& kind = report["kinds"][k];
    SCOPED_TRACE(kPlanted[k].kind);
    EXPECT_EQ(kind["kind"], kPlanted[k].kind);
    EXPECT_EQ(kind["severity"], kPlanted[k].severity);
    EXPECT_TRUE(kind["title"].is_string());
    EXPECT_EQ(kind["count"], kPlanted[k].count);
    // The count and the list must agree, so the JSON report is not shortened.
    ASSERT_EQ(kind["problems"].size(), static_cast<size_t>(kPlanted[k].count));
    for (const nlohmann::json& problem : kind["problems"]) {
      // Five keys in each problem: table, row, column, value and detail. They are present even
      // where they hold null.
      EXPECT_EQ(problem.size(), 5u);
      EXPECT_TRUE(problem["table"].is_string());
      EXPECT_TRUE(problem["row"].is_null() || problem["row"].is_number_integer());
      EXPECT_TRUE(problem["detail"].is_string());
    }
  }
  // A table-wide problem has no row; a row's problem names its place in storage order.
  EXPECT_TRUE(report["kinds"][0]["problems"][0]["row"].is_null());
  EXPECT_EQ(report["kinds"][0]["problems"][0]["column"], "SR_SEXNAME");
  // Position 9 is future_input_date in the table of expected kinds. The whole object is compared,
  // so an extra or renamed key fails as well.
  EXPECT_EQ(report["kinds"][9]["problems"][0], (nlohmann::json{{"table", "ok_song"},
                                                               {"row", 10},
                                                               {"column", "s_inputdate"},
                                                               {"value", "2027-03-01"},
                                                               {"detail", "song \"S010\""}}));
}

TEST(CheckCommandTest, ACleanCatalogueExitsZero) {
  ScratchFolder folder;
  const std::string source = folder.File("clean.mdb");
  mdbgen::WriteDatabase(test_support::CleanCatalogue(), source);
  // With --strict a mere warning would also give status 1, so 0 proves that there is none.
  const ProcessResult run = RunKtvcat({"check", "--strict", "--now", kNow, source});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, source + ": no problems found\n");
  const ProcessResult json = RunKtvcat({"check", "--json", "--now", kNow, source});
  EXPECT_EQ(json.exit_status, 0);
  // An empty array and not null, so a reader of the report can loop over it without a special
  // case.
  EXPECT_EQ(nlohmann::json::parse(json.out)["kinds"], nlohmann::json::array());
}

TEST(CheckCommandTest, WarningsFailOnlyWithStrict) {
  ScratchFolder folder;
  const std::string source = folder.File("warnings.mdb");
  mdbgen::DatabaseSpec catalogue = test_support::CleanCatalogue();
  // The index counts from 0, while the reports count rows from 1. One date in 2090 makes exactly
  // one warning, since the catalogue has no other problem.
  test_support::Set(catalogue, "ok_song", 0, "s_inputdate", "2090-01-01");
  mdbgen::WriteDatabase(catalogue, source);
  // The same file is checked with and without --strict, so the option alone accounts for the
  // different status.
  EXPECT_EQ(RunKtvcat({"check", "--now", kNow, source}).exit_status, 0);
  const ProcessResult strict = RunKtvcat({"check", "--strict", "--now", kNow, source});
  EXPECT_EQ(strict.exit_status, 1);
  // --strict changes the exit status, not the verdict: the conversion would still go through.
  EXPECT_NE(strict.out.find("0 errors, 1 warning; convert would succeed"), std::string::npos)
      << strict.out;
  // Without --now the local clock decides, and 2090 is ahead of it.
  EXPECT_EQ(RunKtvcat({"check", "--strict", source}).exit_status, 1);
}

// A definition whose row count went stale (the table's pages hold the
// rows read): a warning that names both numbers and Compact and Repair; the
// conversion would read every row.
TEST(CheckCommandTest, AStaleRowCountIsAWarningNamingBothNumbers) {
  ScratchFolder folder;
  const std::string source = folder.File("stale.mdb");
  mdbgen::DatabaseSpec catalogue = test_support::CleanCatalogue();
  // Points into the catalogue's own list of tables, so no table may be added or removed while it
  // is in use.
  mdbgen::TableSpec* songs = nullptr;
  for (mdbgen::TableSpec& table : catalogue.tables) {
    if (table.name == "ok_song") songs = &table;
  }
  ASSERT_NE(songs, nullptr);
  const int64_t rows = static_cast<int64_t>(songs->rows.size());
  // Only the recorded number changes; the rows themselves stay, so the definition claims three
  // more than a full read finds.
  songs->shape.recorded_rows = rows + 3;
  mdbgen::WriteDatabase(catalogue, source);
  // Built from the real row count, so the test keeps working when the clean catalogue gains or
  // loses rows.
  const std::string numbers = "its definition records " + std::to_string(rows + 3) +
                              " rows, but a full read finds " + std::to_string(rows);

  const ProcessResult text = RunKtvcat({"check", "--now", kNow, source});
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_NE(text.out.find("table definition with a stale row count"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find(numbers), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Compact and Repair"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("0 errors, 1 warning; convert would succeed"), std::string::npos)
      << text.out;
  // The stale count is an ordinary warning and follows the same rule for --strict as the others.
  EXPECT_EQ(RunKtvcat({"check", "--strict", "--now", kNow, source}).exit_status, 1);

  const ProcessResult json = RunKtvcat({"check", "--json", "--now", kNow, source});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  ASSERT_EQ(report["kinds"].size(), 1u) << json.out;
  const nlohmann::json& kind = report["kinds"][0];
  EXPECT_EQ(kind["kind"], "stale_row_count");
  EXPECT_EQ(kind["severity"], "warning");
  // Has to hold before the first problem is taken from the list below.
  ASSERT_EQ(kind["count"], 1);
  const nlohmann::json& problem = kind["problems"][0];
  EXPECT_EQ(problem["table"], "ok_song");
  // The problem concerns the table as a whole, so there is no row to name.
  EXPECT_TRUE(problem["row"].is_null());
  // The value is reported as text, although it is a number.
  EXPECT_EQ(problem["value"], std::to_string(rows + 3));
  // The conversion throws if the detail is not a string, which fails the test too.
  const std::string detail = problem["detail"];
  EXPECT_NE(detail.find(numbers), std::string::npos) << detail;
  EXPECT_NE(detail.find("Compact and Repair"), std::string::npos) << detail;
}

// The file x.mdb need not exist: a source that cannot be read gives status 1, so 2 shows that the
// arguments themselves were refused.
TEST(CheckCommandTest, UsageErrorsExitTwo) {
  EXPECT_EQ(RunKtvcat({"check"}).exit_status, 2);
  EXPECT_EQ(RunKtvcat({"check", "--now", "tomorrow", "x.mdb"}).exit_status, 2);
  EXPECT_EQ(RunKtvcat({"check", "--no-such-option", "x.mdb"}).exit_status, 2);
}

TEST(CheckCommandTest, AMissingFileIsAnError) {
  // An unreadable source is treated as a problem of the catalogue: it is listed in the report on
  // standard output, with status 1 and not the 2 of a usage error.
  const ProcessResult run = RunKtvcat({"check", "/nonexistent/Song.mdb"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.out.find("error: source that cannot be read: 1"), std::string::npos) << run.out;
}

// A song's name and a singer code holding an escape sequence and a line
// break: the text report writes them out on the problem's own line (no forged
// line, nothing for the terminal), the JSON report keeps them exact.
TEST(CheckCommandTest, NamesAndValuesWithControlCharactersAreEscapedInTheText) {
  ScratchFolder folder;
  const std::string source = folder.File("evil.mdb");
  // After the line break comes text that looks like a row of the report; printed raw, it would
  // pass for a problem on row 99.
  const std::string evil_name = "Evil\x1b[31m\nok_song row 99: forged";
  mdbgen::DatabaseSpec catalogue = test_support::CleanCatalogue();
  // Without a code the song has to be identified by its name, which brings the name into the
  // report.
  test_support::Set(catalogue, "ok_song", 0, "S_Code", nullptr);  // named in the problem
  test_support::Set(catalogue, "ok_song", 0, "S_NAME", evil_name);
  // A singer code that no singer has, so the value itself is quoted in the problem.
  test_support::Set(catalogue, "ok_song", 1, "sr_num", "\x1b[2J\r");  // a value of a problem
  mdbgen::WriteDatabase(catalogue, source);

  const ProcessResult run = RunKtvcat({"check", "--now", kNow, source});
  // Both planted problems are warnings, so the check still passes.
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "a raw escape reached stdout";
  EXPECT_EQ(run.out.find('\r'), std::string::npos) << run.out;
  // The forged text may appear, but not at the start of a line.
  EXPECT_EQ(run.out.find("\nok_song row 99"), std::string::npos) << "a forged line: " << run.out;
  // The doubled backslashes stand for the visible characters \x1b and \n, so name and quotes stay
  // on one line.
  EXPECT_NE(run.out.find("  ok_song row 1, S_Code: S_NAME \"Evil\\x1b[31m\\nok_song row 99: "
                         "forged\"\n"),
            std::string::npos)
      << run.out;
  // Values get the same treatment as names, here with a carriage return, which on a terminal would
  // move back over the line.
  EXPECT_NE(run.out.find("  ok_song row 2, sr_num = \"\\x1b[2J\\r\": song \"A002\"\n"),
            std::string::npos)
      << run.out;

  const ProcessResult json = RunKtvcat({"check", "--json", "--now", kNow, source});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  const nlohmann::json report = nlohmann::json::parse(json.out);
  ASSERT_EQ(report["kinds"].size(), 2u) << json.out;
  // Unknown singers come before songs without a code in the report, so kind 0 belongs to row 2 and
  // kind 1 to row 1. JSON escapes control characters by itself, and parsing gives back the exact
  // bytes.
  EXPECT_EQ(report["kinds"][0]["problems"][0]["value"], "\x1b[2J\r");
  EXPECT_EQ(report["kinds"][1]["problems"][0]["detail"], "S_NAME \"" + evil_name + "\"");
}

// A path that is not UTF-8 (the byte 0xFF): its byte is written as \xff in the
// text and in valid JSON, and the status is the check's own, never an abort.
TEST(CheckCommandTest, APathThatIsNotUtf8GivesValidJsonAndTheChecksStatus) {
  ScratchFolder folder;
  const std::string source = folder.File("bad\xff.mdb");
  // The doubled backslash makes this the four visible characters \xff in place of the single byte.
  const std::string shown = folder.File("bad\\xff.mdb");
  mdbgen::WriteDatabase(test_support::CleanCatalogue(), source);

  const ProcessResult text = RunKtvcat({"check", "--now", kNow, source});
  EXPECT_EQ(text.exit_status, 0) << text.err;
  EXPECT_EQ(text.out, shown + ": no problems found\n");

  const ProcessResult json = RunKtvcat({"check", "--json", "--now", kNow, source});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  // JSON text has to be valid Unicode, and the JSON library refuses to parse a raw 0xFF; getting
  // past this line shows that the byte was rewritten.
  const nlohmann::json report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["source"], shown);
  EXPECT_EQ(report["kinds"], nlohmann::json::array());

  // The path in a problem: a source that cannot be read is still reported.
  const std::string missing = folder.File("gone\xfe.mdb");
  // The path now reaches the report by the failure route as well, and the status must be the 1 of
  // an unreadable source.
  const ProcessResult gone = RunKtvcat({"check", "--json", missing});
  EXPECT_EQ(gone.exit_status, 1) << gone.err;
  const nlohmann::json unreadable = nlohmann::json::parse(gone.out);
  EXPECT_EQ(unreadable["source"], folder.File("gone\\xfe.mdb"));
  ASSERT_EQ(unreadable["kinds"].size(), 1u) << gone.out;
  EXPECT_EQ(unreadable["kinds"][0]["kind"], "unreadable_source");
}

// A catalogue of 2000 generated songs, 217 of them with a hidden singer,
// checked when none of its input dates is in the future.
constexpr char kWeekLater[] = "2027-12-01T00:00:00";
// The catalogue is written once and shared by the tests of this class, which read it and put their
// own files beside it under different names.
class CheckWeeklyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder has to exist before Source() is called in the next statement, since that goes
    // through the pointer.
    folder_ = new ScratchFolder;
    // Generated around kNow, some of the input dates lie after it; checking at kWeekLater leaves
    // the hidden singers as the one kind of problem.
    mdbgen::WriteCatalogue({.songs = 2000, .seed = 1, .now = kNow}, Source());
  }
  static void TearDownTestSuite() { delete folder_; }
  // Valid only between the set-up and the tear-down of the suite, because the folder is reached
  // through the shared pointer.
  static std::string Source() { return folder_->File("week.mdb"); }
  static std::string File(const std::string& name) { return folder_->File(name); }

  // Counts the lines that begin with the given text. The search includes the line break before it,
  // so a match on the very first line is not counted; the report's rows come after a heading.
  static size_t Lines(const std::string& text, const std::string& start) {
    size_t count = 0;
    // Moving on by one character is enough, as the next match needs a line break of its own. For
    // "x\n  ok_song row 3\n  ok_song row 5" and the start "  ok_song row " the result is 2.
    for (size_t at = text.find("\n" + start); at != std::string::npos;
         at = text.find("\n" + start, at + 1)) {
      ++count;
    }
    return count;
  }

 private:
  static ScratchFolder* folder_;
};

ScratchFolder* CheckWeeklyTest::folder_ = nullptr;

TEST_F(CheckWeeklyTest, AKindListsItsFirstRowsUnlessAll) {
  const ProcessResult run = RunKtvcat({"check", "--now", kWeekLater, Source()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // Five rows are shown and the remainder is announced: 217 - 5 = 212.
  EXPECT_EQ(Lines(run.out, "  ok_song row "), 5u) << run.out;
  EXPECT_NE(run.out.find("\n  ... 212 more (--all lists every one)\n"), std::string::npos)
      << run.out;
  const ProcessResult all = RunKtvcat({"check", "--all", "--now", kWeekLater, Source()});
  EXPECT_EQ(all.exit_status, 0) << all.err;
  EXPECT_EQ(Lines(all.out, "  ok_song row "), 217u);
  // With nothing left out, the hint about --all must be gone too.
  EXPECT_EQ(all.out.find("more (--all"), std::string::npos);
}

TEST_F(CheckWeeklyTest, IgnoredWarningsAreCountedApart) {
  // --strict is given so that status 0 proves the ignored warnings do not count towards the
  // verdict.
  const ProcessResult run =
      RunKtvcat({"check", "--ignore", "hidden_singer", "--strict", "--now", kWeekLater, Source()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  // The ignored number is still stated, so a clean result cannot hide how much was left out.
  EXPECT_EQ(run.out, Source() + ": no problems found (not listed: 217 ignored)\n");
  // The other spelling of the option: joined with "=" and listing two kinds. At kNow the 22 future
  // dates join the 217 hidden singers, which makes 239 ignored.
  const ProcessResult json = RunKtvcat(
      {"check", "--json", "--ignore=future_input_date,hidden_singer", "--now", kNow, Source()});
  EXPECT_EQ(json.exit_status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["not_listed"],
            (nlohmann::json{{"ignored", 217 + 22}, {"in_baseline", 0}}))
      << "22 songs are entered after " << kNow;
  EXPECT_EQ(nlohmann::json::parse(json.out)["kinds"], nlohmann::json::array());

  // Two ways to misuse the option: a kind that is an error, which ignoring would not keep from
  // failing the conversion, and a name that is no kind at all.
  const struct {
    const char* kind;
    const char* message;
  } refused[] = {
      {"duplicate_code",
       "\"duplicate_code\" is an error: convert fails on it, so it cannot be "
       "ignored"},
      {"hidden", "no kind of problem is called \"hidden\""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.kind);
    const ProcessResult bad = RunKtvcat({"check", "--ignore", c.kind, Source()});
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
  }
  // The help is where a user finds the names that --ignore accepts, so they must be listed with
  // their severity.
  const ProcessResult help = RunKtvcat({"help", "check"});
  EXPECT_NE(help.out.find("  hidden_singer (warning): singer code of a hidden singer"),
            std::string::npos)
      << help.out;
}

TEST_F(CheckWeeklyTest, ABaselineLeavesOnlyWhatIsNew) {
  // The report is saved without --all, and yet the baseline covers all 217 problems, because the
  // JSON lists them in full.
  const ProcessResult saved = RunKtvcat({"check", "--json", "--now", kWeekLater, Source()});
  ASSERT_EQ(saved.exit_status, 0) << saved.err;
  nlohmann::json known = nlohmann::json::parse(saved.out);
  { std::ofstream(File("all.json")) << known.dump(); }
  // The same catalogue against its own report: nothing is new, so even --strict passes.
  const ProcessResult same = RunKtvcat(
      {"check", "--strict", "--baseline", File("all.json"), "--now", kWeekLater, Source()});
  EXPECT_EQ(same.exit_status, 0) << same.err;
  EXPECT_EQ(same.out, Source() + ": no new problems found (not listed: 217 as in the baseline)\n");

  // A baseline saved before the problem of row 3 appeared.
  nlohmann::json& problems = known["kinds"][0]["problems"];
  // The checks below name row 3, so the first problem must be that one before it is removed.
  ASSERT_EQ(problems[0]["row"], 3);
  // The count stored beside the list keeps its old 217, yet 216 are expected as known: the listed
  // problems are what the comparison goes by.
  problems.erase(problems.begin());
  { std::ofstream(File("older.json")) << known.dump(); }
  const ProcessResult newer =
      RunKtvcat({"check", "--baseline", File("older.json"), "--now", kWeekLater, Source()});
  EXPECT_EQ(newer.exit_status, 0) << newer.err;
  // One problem is new, 217 - 216 = 1, and the known ones are counted but not printed.
  EXPECT_EQ(Lines(newer.out, "  ok_song row "), 1u) << newer.out;
  EXPECT_NE(newer.out.find("\n  ok_song row 3, sr_num = "), std::string::npos) << newer.out;
  EXPECT_NE(newer.out.find(": 0 errors, 1 warning new since the baseline (not listed: 216 as in "
                           "the baseline); convert would succeed"),
            std::string::npos)
      << newer.out;
  EXPECT_EQ(RunKtvcat({"check", "--strict", "--baseline", File("older.json"), "--now", kWeekLater,
                       Source()})
                .exit_status,
            1)
      << "a new warning fails --strict";

  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // program reads it.
  std::ofstream(File("not.json")) << "problems: none";
  const ProcessResult broken = RunKtvcat({"check", "--baseline", File("not.json"), Source()});
  // A baseline that cannot be used is a usage error; carrying on without it would report every
  // known problem as new.
  EXPECT_EQ(broken.exit_status, 2);
  EXPECT_NE(broken.err.find("cannot use \"" + File("not.json") +
                            "\" as the baseline: it is not "
                            "JSON"),
            std::string::npos)
      << broken.err;
  const ProcessResult missing = RunKtvcat({"check", "--baseline", File("none.json"), Source()});
  EXPECT_EQ(missing.exit_status, 2);
  // The system's own reason is passed on, which tells a missing file from a damaged one.
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;
}

// Errors stay the verdict's, also when the baseline knows them.
TEST(CheckCommandTest, KnownErrorsStillFailTheCheck) {
  ScratchFolder folder;
  const std::string source = WritePlanted(folder);
  const ProcessResult saved = RunKtvcat({"check", "--json", "--now", kNow, source});
  // The report is stored just as the program printed it, which is the way a baseline is meant to
  // be made.
  std::ofstream(folder.File("known.json")) << saved.out;
  const ProcessResult run =
      RunKtvcat({"check", "--baseline", folder.File("known.json"), "--now", kNow, source});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  // The 6 errors and 9 warnings are all known, 15 together, so nothing is new. The conversion
  // would still stop at the errors, hence the failing status without --strict.
  EXPECT_EQ(run.out, source +
                         ": 0 errors, 0 warnings new since the baseline (not listed: 15 as in "
                         "the baseline); convert would fail (rows count in storage order)\n");
}

TEST(CheckCommandTest, DrawsABarOnATerminal) {
  ScratchFolder folder;
  const std::string source = WritePlanted(folder);
  // The child gets a terminal for its error stream, on which the progress display depends when no
  // option decides it.
  test_support::ChildProcess process(
      {.argv = {test_support::KtvcatPath(), "check", "--now", kNow, source},
       .stderr_terminal = true});
  const ProcessResult run = process.Wait();
  EXPECT_EQ(run.exit_status, 1);
  // The bar is redrawn in place: a carriage return goes back to the start of the line, and the
  // sequence ESC [ K clears what an earlier, longer text left there.
  EXPECT_NE(run.err.find("\r"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("\x1b[K"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("rows\n"), std::string::npos) << "table lines on a terminal: " << run.err;

  // The option must win over the terminal, so the same set-up now has to stay free of redrawing.
  test_support::ChildProcess silent(
      {.argv = {test_support::KtvcatPath(), "check", "--no-progress", "--now", kNow, source},
       .stderr_terminal = true});
  const ProcessResult quiet_run = silent.Wait();
  EXPECT_EQ(quiet_run.exit_status, 1);
  EXPECT_EQ(quiet_run.err.find("\r"), std::string::npos) << quiet_run.err;
}

}  // namespace
}  // namespace ktvcat
