// The mdbgen command: build, catalogue, help and errors, checked with the
// mdbtools commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "libmdb_table.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace {

// Runs the mdbgen program as a child process and checks what a caller sees: the exit status, the
// messages and the files on disk. RunMdbgen folds one run into a Result, and the fixture supplies
// a scratch folder for descriptions and databases. Successful builds are read back with the
// mdb-export, mdb-tables and mdb-count tools, so those must be installed. Refused input must give
// status 1, name the problem and leave no output file.
const std::string kMdbgen = std::string(KTVCAT_BIN_DIR) + "/mdbgen";

using ktvcat::test_support::CommandOutput;

struct Result {
  int status = -1;
  std::string output;  // standard output and error
};

// Puts the program path first as argv[0], then the arguments. Standard error is appended after all
// of standard output, so the order in which the two were printed is lost; the tests search the
// text for a phrase instead of comparing it whole.
Result RunMdbgen(const std::vector<std::string>& args) {
  ktvcat::test_support::ProcessOptions options{.argv = {kMdbgen}};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  const ktvcat::test_support::ProcessResult run = ktvcat::test_support::RunProcess(options);
  // A run that did not exit normally gives -1, which can pass neither a check for 0 nor one for 1.
  return {.status = run.exited ? run.exit_status : -1, .output = run.out + run.err};
}

class MdbgenCommandTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return folder_.File(name); }
  std::string Write(const std::string& name, const std::string& text) const {
    return folder_.Write(name, text);
  }
  const ktvcat::test_support::ScratchFolder folder_{"mdbgen-command"};
};

TEST_F(MdbgenCommandTest, HelpSaysWhatIsAndIsNotWritten) {
  const Result help = RunMdbgen({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("Relationships, queries and properties are not written"),
            std::string::npos)
      << help.output;
  EXPECT_NE(help.output.find("build"), std::string::npos);
  EXPECT_NE(help.output.find("catalogue"), std::string::npos);
  const Result build_help = RunMdbgen({"build", "--help"});
  EXPECT_NE(build_help.output.find("Replication ID"), std::string::npos);
  // The quotes belong to the searched text: a bare deleted would also be found inside deleted_rows
  // and prove nothing.
  for (const char* field :
       {"\"indexes\"", "\"recorded_rows\"", "\"trailing_variable_count\"", "\"moved_rows\"",
        "\"moved_within_page_rows\"", "\"deleted_rows\"", "\"orphaned_moved_rows\"", "\"deleted\"",
        "\"added_after_row\"", "\"number\""}) {
    EXPECT_NE(build_help.output.find(field), std::string::npos) << field;
  }
}

TEST_F(MdbgenCommandTest, BuildWritesTheDescribedTables) {
  const std::string description = Write("d.json", R"({"sort_order": 2052, "tables": [
      {"name": "Songs", "columns": [{"name": "code", "type": "Text", "size": 10},
                                    {"name": "plays", "type": "Long Integer"}],
       "rows": [["A-1", 10], ["中文", null]]}]})");
  const Result result = RunMdbgen({"build", description, File("out.mdb")});
  ASSERT_EQ(result.status, 0) << result.output;
  // Text comes out in quotes and numbers bare, while the null in the second row leaves nothing
  // after the comma.
  EXPECT_EQ(CommandOutput({"mdb-export", File("out.mdb"), "Songs"}),
            "code,plays\n\"A-1\",10\n\"中文\",\n");
}

TEST_F(MdbgenCommandTest, BadInputStopsWithTheSpotAndNoFile) {
  struct Case {
    std::string description;
    std::string message;
  };
  // Rows in the messages count from 1, so "too long" (8 characters) is in row 2, after "ok", which
  // just fits size 2. 256 is one above the largest Byte.
  const Case cases[] = {
      {"{\"tables\": [", "is not valid JSON"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Money"}]}]})",
       "table 'T', column 'c': unknown type \"Money\""},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Text", "size": 2}],
           "rows": [["ok"], ["too long"]]}]})",
       "table 'T', row 2, column 'c': text of 8 characters is longer than Text(2)"},
      {R"({"tables": [{"name": "T", "columns": [{"name": "c", "type": "Byte"}],
           "rows": [[256]]}]})",
       "table 'T', row 1, column 'c': 256 is out of range for Byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    const std::string description = Write("bad.json", c.description);
    const Result result = RunMdbgen({"build", description, File("out.mdb")});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // The cases share one output name, so a file left by one case would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(File("out.mdb")));
  }
  // Builds columns c0 to c255, one more than the 255 that an Access table can have.
  std::string many_columns = R"({"tables": [{"name": "Wide", "columns": [)";
  for (int i = 0; i < 256; ++i) {
    many_columns += (i ? "," : "") + std::string(R"({"name": "c)") + std::to_string(i) +
                    R"(", "type": "Byte"})";
  }
  many_columns += "]}]}";
  const Result wide = RunMdbgen({"build", Write("wide.json", many_columns), File("out.mdb")});
  EXPECT_EQ(wide.status, 1);
  EXPECT_NE(wide.output.find("table 'Wide': 256 columns"), std::string::npos) << wide.output;
  EXPECT_FALSE(std::filesystem::exists(File("out.mdb")));
  EXPECT_NE(RunMdbgen({"build", File("missing.json"), File("out.mdb")}).output.find("cannot open"),
            std::string::npos);
}

TEST_F(MdbgenCommandTest, CatalogueOfTwentyThousandSongs) {
  const std::string path = File("x.mdb");
  const Result result = RunMdbgen({"catalogue", "--songs", "20000", "--seed", "7", path});
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(CommandOutput({"mdb-tables", "-1", path}),
            "OK_Language\nok_songertype\nok_songtype\nOK_Songer\nok_song\n");
  EXPECT_EQ(CommandOutput({"mdb-count", path, "ok_song"}), "20000\n");
  // Month 13 makes the date invalid, and the message must name the option at fault.
  const Result bad = RunMdbgen({"catalogue", "--songs", "5", "--now", "2026-13-01", File("y.mdb")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.output.find("--now"), std::string::npos) << bad.output;
  EXPECT_FALSE(std::filesystem::exists(File("y.mdb")));
}

}  // namespace
