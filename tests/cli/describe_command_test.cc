// `ktvcat inspect` end to end: on an mdbgen file with known contents, and on
// the real Access files compared with what mdb-reader reads.

#include "cli/describe_command.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "access_samples.h"
#include "mdb_reader.h"
#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::ProcessResult;
using test_support::RunKtvcat;
using test_support::ScratchFolder;

// mdb-reader's type names and ours (the Access designer's).
const std::map<std::string, std::string> kTypeNames = {
    {"boolean", "Yes/No"},       {"byte", "Byte"},
    {"integer", "Integer"},      {"long", "Long Integer"},
    {"currency", "Currency"},    {"float", "Single"},
    {"double", "Double"},        {"datetime", "Date/Time"},
    {"binary", "Binary"},        {"text", "Text"},
    {"ole", "OLE Object"},       {"memo", "Memo"},
    {"repid", "Replication ID"}, {"numeric", "Decimal"},
};

// Calls the lookup directly, without running the binary; the names it gives for 2052 and 1033 turn
// up again in the inspect output checked below. 0xFFFF has no name of its own, and the lookup must
// then answer "unknown" rather than fail or return an empty string.
TEST(SortOrderNameTest, Names) {
  EXPECT_EQ(cli::SortOrderName(1033), "General");
  EXPECT_EQ(cli::SortOrderName(2052), "Chinese (China)");
  EXPECT_EQ(cli::SortOrderName(1028), "Chinese (Traditional, Taiwan)");
  EXPECT_EQ(cli::SortOrderName(0xFFFF), "unknown");
}

// Puts many cases into one generated file and runs inspect on it as JSON, as text and with
// --tables. The JSON is compared as a whole, so a key that is added, lost or renamed fails the
// test; the text is matched by fragments.
TEST(InspectCommandTest, DescribesAnMdbgenFile) {
  const ScratchFolder folder("cli-inspect");
  mdbgen::DatabaseSpec layout;
  // The file's own sort order. Columns that set none show null in the JSON, and only "title",
  // which sets 1033, shows one.
  layout.sort_order_lcid = 2052;
  // The order of these push_back calls is part of the test: the JSON array and the --tables list
  // are both expected in it. The second row of "Songs" is null in all but its code and still
  // counts, hence "rows": 2.
  layout.tables.push_back(
      {"Songs",
       {{.name = "code", .kind = mdbgen::ColumnKind::kLongInteger},
        {.name = "name", .kind = mdbgen::ColumnKind::kText, .size = 40},
        {.name = "price", .kind = mdbgen::ColumnKind::kDecimal, .precision = 10, .scale = 2},
        {.name = "added", .kind = mdbgen::ColumnKind::kDateTime},
        // A column whose definition names its own sort order, as real 1033 files
        // hold 2052 columns; the file's decides the order of text all the same.
        {.name = "title", .kind = mdbgen::ColumnKind::kText, .size = 20, .sort_order_lcid = 1033}},
       {{1, "a", "1.50", "2024-01-02", "x"}, {2, nullptr, nullptr, nullptr, nullptr}}});
  layout.tables.push_back({"Empty", {{.name = "flag", .kind = mdbgen::ColumnKind::kBoolean}}, {}});
  // Control bytes in a table name and in a column name. The JSON must give them back exactly,
  // while the text must write them out as \x1b and \x07.
  layout.tables.push_back(
      {"Red\x1b[31m", {{.name = "bell\x07", .kind = mdbgen::ColumnKind::kBoolean}}, {}});
  // Chinese names line up by display width: "歌名" takes four columns.
  layout.tables.push_back({"Wide",
                           {{.name = "歌名", .kind = mdbgen::ColumnKind::kText, .size = 10},
                            {.name = "code", .kind = mdbgen::ColumnKind::kLongInteger}},
                           {}});
  const std::string file = folder.File("songs.mdb");
  mdbgen::WriteDatabase(layout, file);

  ProcessResult json_run = RunKtvcat({"inspect", "--json", file});
  ASSERT_EQ(json_run.exit_status, 0) << json_run.err;
  // Sizes here are in bytes, and Jet 4 text takes two bytes a character: "name" is declared with
  // 40 and shows 80, "title" with 20 shows 40. Precision and scale are null for all but the
  // Decimal column.
  const nlohmann::json expected = nlohmann::json::parse(R"json({
    "format": "Jet 4",
    "sort_order": {"lcid": 2052, "name": "Chinese (China)"},
    "tables": [
      {"name": "Songs", "rows": 2, "columns": [
        {"name": "code", "type": "Long Integer", "size": 4, "precision": null, "scale": null, "sort_order": null},
        {"name": "name", "type": "Text", "size": 80, "precision": null, "scale": null, "sort_order": null},
        {"name": "price", "type": "Decimal", "size": 17, "precision": 10, "scale": 2, "sort_order": null},
        {"name": "added", "type": "Date/Time", "size": 8, "precision": null, "scale": null, "sort_order": null},
        {"name": "title", "type": "Text", "size": 40, "precision": null, "scale": null,
         "sort_order": {"lcid": 1033, "name": "General"}}]},
      {"name": "Empty", "rows": 0, "columns": [
        {"name": "flag", "type": "Yes/No", "size": 0, "precision": null, "scale": null, "sort_order": null}]},
      {"name": "Red\u001b[31m", "rows": 0, "columns": [
        {"name": "bell\u0007", "type": "Yes/No", "size": 0, "precision": null, "scale": null, "sort_order": null}]},
      {"name": "Wide", "rows": 0, "columns": [
        {"name": "歌名", "type": "Text", "size": 20, "precision": null, "scale": null, "sort_order": null},
        {"name": "code", "type": "Long Integer", "size": 4, "precision": null, "scale": null, "sort_order": null}]}]
  })json");
  nlohmann::json got = nlohmann::json::parse(json_run.out);
  // The path depends on the scratch folder, so it is checked alone and then removed; what remains
  // can be compared with the fixed document above.
  EXPECT_EQ(got["path"], file);
  got.erase("path");
  EXPECT_EQ(got, expected) << got.dump(2);

  ProcessResult text_run = RunKtvcat({"inspect", file});
  ASSERT_EQ(text_run.exit_status, 0) << text_run.err;
  // The fragments include the padding, so they check the alignment too. Text sizes are in
  // characters here: "name" shows 40 where the JSON has 80. "歌名" is two characters but four
  // display columns, as wide as "code", so both are followed by the same four spaces; padding by
  // bytes or characters would break that fragment.
  for (const char* part :
       {"format:      Jet 4\n", "sort order:  2052 (Chinese (China))\n", "tables:      4\n",
        "\nSongs (2 rows)\n", "\nEmpty (0 rows)\n", "\nRed\\x1b[31m (0 rows)\n", "  bell\\x07",
        "  price   Decimal           17         10      2\n", "  name    Text              40\n",
        "  code    Long Integer       4\n", "  歌名    Text              10\n",
        "  title   Text              20                    sort order 1033 (General)\n"}) {
    EXPECT_NE(text_run.out.find(part), std::string::npos) << part << "\n" << text_run.out;
  }
  // The fragments above only show that the escaped forms are present. This search shows that
  // neither raw byte is left anywhere else in the output.
  EXPECT_EQ(text_run.out.find_first_of("\x1b\x07"), std::string::npos) << "raw control characters";

  // --tables: the names alone, as export's TABLE takes them (escaped for the terminal).
  ProcessResult tables_run = RunKtvcat({"inspect", "--tables", file});
  ASSERT_EQ(tables_run.exit_status, 0) << tables_run.err;
  // Compared in full: one name a line in the file's order, with no header or counts, so that a
  // script can read it line by line.
  EXPECT_EQ(tables_run.out, "Songs\nEmpty\nRed\\x1b[31m\nWide\n");
  // The two output forms exclude each other; asking for both is a usage error with status 2, not
  // the 1 of a file that cannot be read.
  EXPECT_EQ(RunKtvcat({"inspect", "--tables", "--json", file}).exit_status, 2);
}

// A path that is not UTF-8: its byte is written as \xff in valid JSON, as
// the other commands write it.
TEST(InspectCommandTest, APathThatIsNotUtf8GivesValidJson) {
  const ScratchFolder folder("cli-inspect");
  mdbgen::DatabaseSpec layout;
  layout.tables.push_back({"Empty", {{.name = "flag", .kind = mdbgen::ColumnKind::kBoolean}}, {}});
  // The byte 0xFF occurs nowhere in valid UTF-8, so the path cannot go into JSON as it is. The
  // file on disk really has this name.
  const std::string file = folder.File("songs\xff.mdb");
  mdbgen::WriteDatabase(layout, file);
  ProcessResult run = RunKtvcat({"inspect", "--json", file});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json got = nlohmann::json::parse(run.out);
  // After parsing, the path holds the four characters \, x, f and f in place of the one byte. Only
  // the display changes: the table name on the next line shows that the file was opened under its
  // real name.
  EXPECT_EQ(got["path"], folder.File("songs\\xff.mdb"));
  EXPECT_EQ(got["tables"][0]["name"], "Empty");
  ProcessResult text_run = RunKtvcat({"inspect", file});
  ASSERT_EQ(text_run.exit_status, 0) << text_run.err;
  // Searching backwards from position 0 can only match at the start, so this requires the file
  // line to be the first one of the output.
  EXPECT_EQ(text_run.out.rfind("file:        " + folder.File("songs\\xff.mdb") + "\n", 0), 0u)
      << text_run.out;
}

// An Access 2010 file (version field 0x0103) with the newer column kinds:
// each shows its Access name, and the kinds whose values cannot be read say so.
TEST(InspectCommandTest, DescribesAnAccess2010FileAndItsNewerColumns) {
  const ScratchFolder folder("cli-inspect");
  mdbgen::DatabaseSpec layout;
  layout.format_version = 0x0103;
  // The three newer kinds: a 64-bit integer, a complex column and a calculated Double. The last
  // keeps the name of its base type and adds ", calculated".
  layout.tables.push_back(
      {"Orders",
       {{.name = "id", .kind = mdbgen::ColumnKind::kBigInt},
        {.name = "files", .kind = mdbgen::ColumnKind::kComplex},
        {.name = "total", .kind = mdbgen::ColumnKind::kDouble, .calculated = true}},
       {{1, 7, 2.5}}});
  const std::string file = folder.File("orders.accdb");
  mdbgen::WriteDatabase(layout, file);

  ProcessResult json_run = RunKtvcat({"inspect", "--json", file});
  ASSERT_EQ(json_run.exit_status, 0) << json_run.err;
  const nlohmann::json got = nlohmann::json::parse(json_run.out);
  EXPECT_EQ(got["format"], "ACE 14");
  const nlohmann::json& columns = got["tables"][0]["columns"];
  EXPECT_EQ(columns[0]["type"], "Large Number");
  EXPECT_EQ(columns[1]["type"], "Attachment or multi-value");
  EXPECT_EQ(columns[2]["type"], "Double, calculated");

  ProcessResult text_run = RunKtvcat({"inspect", file});
  ASSERT_EQ(text_run.exit_status, 0) << text_run.err;
  // The sizes 8, 4 and 31 end in the same column, so the type column must make room for the 25
  // characters of "Attachment or multi-value". The calculated Double shows 31, not the 8 bytes of
  // a plain one.
  for (const char* part : {"format:      ACE 14\n", "  id      Large Number                  8\n",
                           "  files   Attachment or multi-value     4\n",
                           "  total   Double, calculated           31\n"}) {
    EXPECT_NE(text_run.out.find(part), std::string::npos) << part << "\n" << text_run.out;
  }
}

// Uses a second, independent reader as the reference for the samples, whose contents are not
// written down here. Tables are matched by name and columns by position.
TEST(InspectCommandTest, AgreesWithMdbReaderOnRealAccessFiles) {
  const std::vector<std::string> files = test_support::AccessSampleFiles();
  if (std::string reason = test_support::MdbReaderUnavailableReason(); !reason.empty()) {
    GTEST_SKIP() << reason;
  }
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ProcessResult run = RunKtvcat({"inspect", "--json", file});
    // This sample must be refused with a message that mentions the password. There is no
    // description to parse then, so the loop goes on to the next file.
    if (file.ends_with("passwordV2000.mdb")) {
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_NE(run.err.find("password"), std::string::npos) << run.err;
      continue;
    }
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const nlohmann::json ours = nlohmann::json::parse(run.out);
    const nlohmann::json theirs = test_support::DumpWithMdbReader(file);
    // The expected format comes from the sample's file name: those ending in V1997.mdb are Jet 3,
    // the others Jet 4.
    EXPECT_EQ(ours["format"], file.ends_with("V1997.mdb") ? "Jet 3" : "Jet 4");

    std::vector<std::string> our_names;
    for (const auto& table : ours["tables"]) our_names.push_back(table["name"]);
    std::vector<std::string> their_names;
    for (const auto& [name, table] : theirs["tables"].items()) their_names.push_back(name);
    std::sort(our_names.begin(), our_names.end());
    EXPECT_EQ(our_names, their_names);  // nlohmann::json keeps object keys sorted

    for (const auto& table : ours["tables"]) {
      const std::string name = table["name"];
      // A table the reader does not have has already failed the comparison of names. It must be
      // passed over here, because indexing a const JSON object with a key it lacks is undefined.
      if (!theirs["tables"].contains(name)) continue;
      SCOPED_TRACE(name);
      const auto& their_table = theirs["tables"][name];
      // The count inspect reports is held against the number of rows the reader really returned.
      EXPECT_EQ(table["rows"].get<size_t>(), their_table["rows"].size());
      // Fatal, because the loop below uses one index for both arrays and would run past the
      // shorter one.
      ASSERT_EQ(table["columns"].size(), their_table["columns"].size());
      for (size_t i = 0; i < table["columns"].size(); ++i) {
        const auto& column = table["columns"][i];
        const auto& their_column = their_table["columns"][i];
        SCOPED_TRACE(column.dump());
        EXPECT_EQ(column["name"], their_column["name"]);
        const std::string their_type = their_column["type"];
        // A type missing from kTypeNames stops the test here with its name in the message;
        // otherwise at() on the next line would throw without saying which type it was.
        ASSERT_TRUE(kTypeNames.contains(their_type)) << their_type;
        EXPECT_EQ(column["type"], kTypeNames.at(their_type));
        EXPECT_EQ(column["size"], their_column["size"]);
        // Only Decimal columns have a precision and a scale to compare; for other types inspect
        // writes null, as the generated file above shows.
        if (their_type == "numeric") {
          EXPECT_EQ(column["precision"], their_column["precision"]);
          EXPECT_EQ(column["scale"], their_column["scale"]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace ktvcat
