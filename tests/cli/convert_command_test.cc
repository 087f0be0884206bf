// `ktvcat convert` end to end: the built binary on mdbgen catalogues.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "conversion/base/error.h"
#include "conversion/base/ole_date.h"
#include "conversion/job/run_conversion.h"
#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

using test_support::ChildProcess;
using test_support::CountRows;
using test_support::KtvcatOptions;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::ReadFileBytes;
using test_support::RunKtvcat;
using test_support::ScratchFolder;

namespace fs = std::filesystem;

// One fixed time serves both the generated source and the --now of the runs, so results do not
// depend on the day the tests run.
constexpr char kNow[] = "2026-01-01T12:00:00";
// An upper bound for the converted song table, not its exact size: the tests read the real count
// from the target.
constexpr int kSongs = 300;
// Starts as an SQLite database does, so that a run may replace it.
const std::string kPreviousCatalogue =
    std::string("SQLite format 3\0", 16) + "the previous catalogue";
// The order is part of the expectation: tests walk this array beside the JSON tables and the
// progress lines. Ok_Song sits at index 4, which the progress bar shows as 5/6.
const char* const kTables[] = {"OK_LANGUAGE", "OK_SONGER", "OK_SONGERTYPE",
                               "OK_SONGTYPE", "Ok_Song",   "Ok_Song_Hot"};

// The generated source is made once and shared by the whole suite, so a test must not write to it.
// Each test writes into its own folder_, which lets tests compare that folder's full list of
// names.
class ConvertCommandTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fixture_ = std::make_unique<ScratchFolder>("cli-convert");
    mdbgen::CatalogueOptions options;
    options.songs = kSongs;
    // A fixed seed keeps the catalogue the same from run to run.
    options.seed = 7;
    options.now = kNow;
    mdbgen::WriteCatalogue(options, Source());
  }
  static void TearDownTestSuite() { fixture_.reset(); }

  // Static because SetUpTestSuite needs the path before any test object exists. It is valid only
  // between the set-up and tear-down of the suite, while fixture_ is set.
  static std::string Source() { return fixture_->File("catalogue.mdb"); }
  std::string Target() const { return folder_.File("song.db"); }
  // Writes to the same path as Target(). Call it before the run in tests that expect an existing
  // file to be replaced or kept.
  void WriteOldTarget() const { folder_.Write("song.db", kPreviousCatalogue); }

  static inline std::unique_ptr<ScratchFolder> fixture_;
  // GoogleTest builds a new fixture object for each test, so no test sees files from another.
  ScratchFolder folder_{"cli-run"};
};

TEST_F(ConvertCommandTest, OutputEqualsTheJobsOutputByteForByte) {
  ProcessResult run = RunKtvcat({"convert", "--quiet", "--now", kNow, Source(), Target()});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");

  // The same source is converted a second time inside the test process, with the same clock, so
  // that only the command line layer could make a difference.
  ConversionOptions options;
  options.source_path = Source();
  options.target_path = folder_.File("library.db");
  options.song_row_pause = std::chrono::milliseconds(0);
  const double now = OleDateFromCivil(*ParseIsoDateTime(kNow));
  // The time is captured by value and returned on every call, so the job sees a clock that stands
  // still, as --now gives the binary.
  options.now = [now] { return now; };
  RunConversion(options);

  const std::string cli_bytes = ReadFileBytes(Target());
  // Two empty strings would compare equal below, so the output must first be shown to hold
  // something.
  ASSERT_GT(cli_bytes.size(), 0u);
  // Compared inside EXPECT_TRUE so that a failure prints a short message and not two binary files.
  EXPECT_TRUE(cli_bytes == ReadFileBytes(options.target_path)) << "the two files differ";
  // The exact list also proves that neither run left a temporary file behind.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"library.db", "song.db"}));
}

TEST_F(ConvertCommandTest, JsonSummaryMatchesTheTargetsTables) {
  WriteOldTarget();
  ProcessResult run = RunKtvcat({"convert", "--json", "--now", kNow, Source(), Target()});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json summary = nlohmann::json::parse(run.out);
  EXPECT_EQ(summary["success"], true);
  EXPECT_EQ(summary["source"], Source());
  EXPECT_EQ(summary["target"], Target());
  EXPECT_GE(summary["elapsed_seconds"].get<double>(), 0.0);
  EXPECT_FALSE(summary.contains("error"));
  // An assertion, since the loop below indexes the JSON array by the positions of kTables.
  ASSERT_EQ(summary["tables"].size(), std::size(kTables));
  int64_t songs = 0;
  for (size_t i = 0; i < std::size(kTables); ++i) {
    const auto& table = summary["tables"][i];
    EXPECT_EQ(table["name"], kTables[i]);
    EXPECT_EQ(table["rows"].get<int64_t>(), CountRows(Target(), kTables[i])) << kTables[i];
    if (i == 4) songs = table["rows"].get<int64_t>();
  }
  // Without this, an empty song table would pass, as a reported 0 equals a counted 0.
  EXPECT_GT(songs, 0);
  EXPECT_LE(songs, kSongs);
}

TEST_F(ConvertCommandTest, WithoutATerminalOneLinePerTableThenTheSummary) {
  ProcessResult run = RunKtvcat({"convert", "--now", kNow, Source(), Target()});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // One line per table, in plan order, each with the table's exact row count,
  // also for tables that started and finished between two looks of the display.
  std::istringstream lines(run.err);
  std::string line;
  for (const char* table : kTables) {
    ASSERT_TRUE(std::getline(lines, line)) << run.err;
    const std::string counted =
        std::string(table) + ": " + std::to_string(CountRows(Target(), table)) + " rows";
    EXPECT_EQ(line, counted);
  }
  // The loop above has used up one line per table, so one more successful read means an extra
  // line.
  EXPECT_FALSE(std::getline(lines, line)) << "more than one line per table: " << run.err;
  for (const char* table : {"Ok_Song", "Ok_Song_Hot"}) {
    const std::string counted =
        std::string(table) + ": " + std::to_string(CountRows(Target(), table)) + " rows\n";
    EXPECT_NE(run.err.find(counted), std::string::npos) << run.err;
  }
  // The space after the name keeps Ok_Song from being found inside Ok_Song_Hot.
  for (const char* table : kTables) {
    EXPECT_NE(run.out.find(std::string("  ") + table + " "), std::string::npos) << run.out;
  }
  EXPECT_NE(run.out.find("converted 6 tables in "), std::string::npos) << run.out;
}

TEST_F(ConvertCommandTest, OneLogForBothStreamsHoldsEachCountOnce) {
  const std::string log = folder_.File("convert.log");
  // Order matters to the shell: stdout goes to the log first, then stderr is made a copy of it.
  // The other way round, stderr would stay on the old stdout. Paths are in single quotes, so they
  // must not contain one.
  const std::string command = "'" + test_support::KtvcatPath() + "' convert --now " + kNow + " '" +
                              Source() + "' '" + Target() + "' > '" + log + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string text = ReadFileBytes(log);
  // Progress lines put a colon after the table name and summary lines a space, which is how the
  // two are told apart in the shared log.
  for (const char* table : kTables) {
    const std::string counted =
        std::string(table) + ": " + std::to_string(CountRows(Target(), table)) + " rows\n";
    const size_t first = text.find(counted);
    EXPECT_NE(first, std::string::npos) << text;
    // The name once: the summary leaves its per-table lines out.
    EXPECT_EQ(text.find(std::string(table) + " "), std::string::npos) << text;
  }
  EXPECT_NE(text.find("converted 6 tables in "), std::string::npos) << text;
}

TEST_F(ConvertCommandTest, OnATerminalABarRedrawnAFewTimesASecond) {
  // The pause per row stretches the song table long enough for the timer to draw the bar while it
  // is being copied.
  ProcessOptions options =
      KtvcatOptions({"convert", "--row-pause-ms", "2", "--now", kNow, Source(), Target()});
  options.stderr_terminal = true;
  ProcessResult run = ChildProcess(options).Wait();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.err.find("\r[5/6] Ok_Song ["), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" rows/s "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), std::string::npos) << "the bar never scrolls";
  // The ending is four bytes: carriage return, escape, "[" and "K", which clears the line from the
  // cursor on.
  EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\x1b[K") << "the bar is erased at the end";
  // Drawn by a timer, not per row: far fewer draws than the rows copied.
  size_t draws = 0;
  // Each draw starts with a carriage return and "[". The final erase has an escape character
  // between the two and is not counted.
  for (size_t at = run.err.find("\r["); at != std::string::npos; at = run.err.find("\r[", at + 1)) {
    ++draws;
  }
  const int64_t rows = CountRows(Target(), "Ok_Song") * 2;
  EXPECT_GE(draws, 1u);
  // With 300 songs in the target, rows is 600 and the limit 150 draws, while one draw per song
  // would already make 300.
  EXPECT_LT(static_cast<int64_t>(draws), rows / 4) << run.err;
  EXPECT_NE(run.out.find("converted 6 tables in "), std::string::npos) << run.out;
}

TEST_F(ConvertCommandTest, ExitStatuses) {
  const std::string missing = folder_.File("missing.mdb");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string in_out;  // expected in stdout
    std::string in_err;  // expected in stderr
  };
  // Status 2 is for arguments that are refused before any work, 1 for a run that fails on its
  // input. An empty expected text is found in any output, so such a case checks the status alone.
  const Case cases[] = {
      {{"--version"}, 0, "ktvcat " KTVCAT_VERSION, ""},
      {{"convert", "--help"}, 0, "Examples:", ""},
      {{"inspect", "--help"}, 0, "Examples:", ""},
      {{"export", "--help"}, 0, "Examples:", ""},
      {{}, 2, "", "A subcommand is required"},
      {{"frobnicate"}, 2, "", ""},
      {{"convert", Source()}, 2, "", "TARGET is required"},
      {{"convert", "--now", "2026-13-01T00:00:00", Source(), Target()}, 2, "", "YYYY-MM-DD"},
      {{"convert", "--now", "yesterday", Source(), Target()}, 2, "", "YYYY-MM-DD"},
      {{"convert", "--row-pause-ms", "-1", Source(), Target()}, 2, "", ""},
      {{"convert", "--bogus", Source(), Target()}, 2, "", ""},
      {{"export", Source(), "OK_Language", "--format", "xml"}, 2, "", ""},
      {{"convert", missing, Target()}, 1, "", "ktvcat: "},
      {{"inspect", missing}, 1, "", "ktvcat: "},
      {{"export", missing, "T"}, 1, "", "ktvcat: "},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& arg : c.args) line += arg + " ";
    ProcessResult run = RunKtvcat(c.args);
    EXPECT_EQ(run.exit_status, c.status) << line << "\n" << run.err;
    EXPECT_NE(run.out.find(c.in_out), std::string::npos) << line << "\n" << run.out;
    EXPECT_NE(run.err.find(c.in_err), std::string::npos) << line << "\n" << run.err;
  }
  // The cases share one folder and none that names the target may succeed, so one check after the
  // loop covers them all.
  EXPECT_FALSE(fs::exists(Target())) << "no failed run left a target";
}

TEST_F(ConvertCommandTest, MessagesShowControlCharactersEscapedAndJsonKeepsThem) {
  // The file does not exist, so the run fails and has to put this name into its message.
  const std::string source = folder_.File("evil\x1b[2J\nname.mdb");
  ProcessResult run = RunKtvcat({"convert", "--json", source, Target()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "a raw escape reached stderr";
  EXPECT_NE(run.err.find("evil\\x1b[2J\\nname.mdb"), std::string::npos) << run.err;
  const nlohmann::json summary = nlohmann::json::parse(run.out);
  // Parsing undoes JSON's own escapes, so the text is compared with the raw path, control
  // characters included.
  EXPECT_NE(summary["error"].get<std::string>().find(source), std::string::npos)
      << "the JSON report holds the exact text";
}

// Paths that are not UTF-8: each such byte is written as \xHH in valid JSON,
// as check and diff write it, on success and on failure alike.
TEST_F(ConvertCommandTest, PathsThatAreNotUtf8GiveValidJson) {
  const std::string source = folder_.File("catalogue\xff.mdb");
  // The source is copied under the odd name, so the conversion itself can succeed and only the
  // reporting of the paths is tested.
  fs::copy_file(Source(), source);
  const std::string target = folder_.File("song\xfe.db");
  ProcessResult run = RunKtvcat({"convert", "--json", "--now", kNow, source, target});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json summary = nlohmann::json::parse(run.out);
  EXPECT_EQ(summary["success"], true);
  // The doubled backslash stands for one in the parsed text: the single byte 0xff is reported as
  // the four characters \xff.
  EXPECT_EQ(summary["source"], folder_.File("catalogue\\xff.mdb"));
  EXPECT_EQ(summary["target"], folder_.File("song\\xfe.db"));
  ASSERT_EQ(summary["tables"].size(), std::size(kTables));
  // Opened by its real name with the raw byte; the escaped form from the report names no file.
  EXPECT_EQ(summary["tables"][4]["rows"].get<int64_t>(), CountRows(target, "Ok_Song"));

  const std::string missing = folder_.File("gone\xfd.mdb");
  ProcessResult failed = RunKtvcat({"convert", "--json", missing, Target()});
  EXPECT_EQ(failed.exit_status, 1) << failed.err;
  const nlohmann::json failure = nlohmann::json::parse(failed.out);
  EXPECT_EQ(failure["success"], false);
  EXPECT_EQ(failure["source"], folder_.File("gone\\xfd.mdb"));
  EXPECT_NE(failure["error"].get<std::string>().find(folder_.File("gone\\xfd.mdb")),
            std::string::npos)
      << failure["error"];
  EXPECT_NE(failed.err.find(folder_.File("gone\\xfd.mdb")), std::string::npos) << failed.err;
}

TEST_F(ConvertCommandTest, FailureLeavesTheOldTargetAndNoTemporaryFile) {
  // A source that holds the first lookup table only: the job fails at the
  // second, after it has written into its temporary file.
  mdbgen::DatabaseSpec layout;
  layout.tables.push_back({"OK_Language",
                           {{.name = "l_code", .kind = mdbgen::ColumnKind::kInteger},
                            {.name = "l_name", .kind = mdbgen::ColumnKind::kText}},
                           {{1, "国语"}, {2, "粤语"}}});
  const std::string partial = folder_.File("partial.mdb");
  mdbgen::WriteDatabase(layout, partial);
  WriteOldTarget();

  ProcessResult run = RunKtvcat({"convert", "--json", partial, Target()});
  EXPECT_EQ(run.exit_status, 1);
  // First and last position are the same when the prefix occurs no more than once. Progress lines
  // may come before it, so it need not open stderr.
  EXPECT_EQ(run.err.rfind("ktvcat: "), run.err.find("ktvcat: ")) << "one error line: " << run.err;
  EXPECT_NE(run.err.find("OK_Songer"), std::string::npos) << "names the missing table: " << run.err;
  const nlohmann::json summary = nlohmann::json::parse(run.out);
  EXPECT_EQ(summary["success"], false);
  EXPECT_EQ(summary["cancelled"], false);
  // Takes stderr from the prefix to its end, so the JSON error must match the message exactly and
  // nothing may follow it.
  EXPECT_EQ("ktvcat: " + summary["error"].get<std::string>() + "\n",
            run.err.substr(run.err.find("ktvcat: ")));
  EXPECT_EQ(ReadFileBytes(Target()), kPreviousCatalogue);
  // With the source and the old target as the only names, the job's temporary file must be gone.
  EXPECT_EQ(folder_.Names(), (std::vector<std::string>{"partial.mdb", "song.db"}));
}

// Starts a slow conversion, waits until the progress shows the song table,
// sends `signal_number`, and checks that the old target and nothing else stays.
void CancelDuringTheSongTable(const std::string& source, const std::string& target,
                              const ScratchFolder& folder, int signal_number, bool terminal,
                              int status) {
  // At 20 ms a row, 300 songs take about six seconds, which leaves time for the signal to arrive
  // inside the song table.
  ProcessOptions options =
      KtvcatOptions({"convert", "--row-pause-ms", "20", "--now", kNow, source, target});
  options.stderr_terminal = terminal;
  ChildProcess process(options);
  // On a terminal the bar names the song table; in a log, the line of the
  // table before it appears once the song table has started.
  const std::string marker = terminal ? "[5/6] Ok_Song [" : "OK_SONGTYPE: ";
  // ASSERT_TRUE returns only from this helper, which must therefore return void. If the marker
  // does not show up within a minute, no signal is sent.
  ASSERT_TRUE(process.ReadUntil(
      [&](const std::string& err) { return err.find(marker) != std::string::npos; },
      std::chrono::seconds(60)));
  process.Signal(signal_number);
  ProcessResult run = process.Wait();
  EXPECT_EQ(run.exit_status, status) << run.err;
  EXPECT_NE(run.err.find("ktvcat: the conversion was cancelled"), std::string::npos) << run.err;
  // The caller must have written the old target first: both this check and the list of names rely
  // on it.
  EXPECT_EQ(ReadFileBytes(target), kPreviousCatalogue);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"song.db"}));
}

TEST_F(ConvertCommandTest, InterruptInTheSongTableKeepsTheOldTarget) {
  WriteOldTarget();
  // 130 is the shell's convention of 128 plus the signal number, with SIGINT being 2.
  CancelDuringTheSongTable(Source(), Target(), folder_, SIGINT, /*terminal=*/true, 130);
}

TEST_F(ConvertCommandTest, TerminateInTheSongTableKeepsTheOldTarget) {
  WriteOldTarget();
  // SIGTERM is 15, hence 143. Running without a terminal also covers cancelling while progress is
  // written as lines.
  CancelDuringTheSongTable(Source(), Target(), folder_, SIGTERM, /*terminal=*/false, 143);
}

}  // namespace
}  // namespace ktvcat
