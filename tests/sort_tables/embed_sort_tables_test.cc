// embed_sort_tables as the build runs it: the committed data goes through,
// and a malformed table stops the build with the file, line and reason.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process_runner.h"
#include "support/scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

// The tests start the built program from KTVCAT_BIN_DIR and read the real tables under the source
// tree, so both must exist when they run.
const std::string kTool = std::string(KTVCAT_BIN_DIR) + "/embed_sort_tables";
const std::string kAccessOrder = std::string(KTVCAT_SOURCE_DIR) + "/data/access-order";
const std::string kHanOrder = std::string(KTVCAT_SOURCE_DIR) + "/data/han-order";
const std::string kPinyin = kHanOrder + "/han_pinyin_icu72.txt";
const std::string kWeights = kHanOrder + "/access-2052-weights.tsv";
const std::string kBig5 = kHanOrder + "/big5_ideographs.txt";

// The first argument picks the tool's mode, "index-codes" or "han-order", and the last names the
// file to write. A failing run is returned like a good one, so callers check exit_status and err
// themselves.
test_support::ProcessResult Embed(const std::vector<std::string>& arguments) {
  test_support::ProcessOptions options;
  options.argv = {kTool};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  return test_support::RunProcess(options);
}

// A copy of the committed tables with one line of `file` replaced.
std::string BrokenCopy(const test_support::ScratchFolder& folder, const std::string& file,
                       size_t line_number, const std::string& line) {
  // The copy goes into a fixed subfolder of the test's scratch folder, so the committed tables are
  // never written to. A second call with the same folder overwrites the earlier copy and thereby
  // undoes its damage.
  const fs::path dir = folder.File("tables");
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(kAccessOrder)) {
    fs::copy_file(entry.path(), dir / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
  // The file is read whole and closed before it is reopened with trunc, which empties it.
  std::ifstream in(dir / file);
  std::vector<std::string> lines;
  for (std::string text; std::getline(in, text);) lines.push_back(text);
  in.close();
  // `line_number` counts from 1, like the places in the tool's messages: 66 replaces lines[65].
  // at() throws std::out_of_range if the table has fewer lines, so the test stops instead of
  // passing on an unbroken copy.
  lines.at(line_number - 1) = line;
  std::ofstream out(dir / file, std::ios::trunc);
  for (const std::string& text : lines) out << text << "\n";
  return dir.string();
}

// Runs both modes on the committed data. The size check catches an index-codes run that reports
// success but writes less than about a megabyte of source.
TEST(EmbedSortTablesTest, EmbedsTheCommittedTables) {
  const test_support::ScratchFolder folder("embed");
  const test_support::ProcessResult codes =
      Embed({"index-codes", kAccessOrder, folder.File("codes.cc")});
  EXPECT_EQ(codes.exit_status, 0) << codes.err;
  const test_support::ProcessResult han =
      Embed({"han-order", kPinyin, kWeights, kBig5, folder.File("han.cc")});
  EXPECT_EQ(han.exit_status, 0) << han.err;
  EXPECT_GT(fs::file_size(folder.File("codes.cc")), 1000000u);
}

// Each case breaks one line of an otherwise good set of tables, so the message looked for can only
// come from that line.
TEST(EmbedSortTablesTest, RefusesAMalformedLineNamingItsPlace) {
  struct Case {
    const char* file;
    size_t line;
    const char* text;
    const char* reason;
  };
  // The first three reasons pin file and line as well as the fault; the last two match the wording
  // alone. In the third, "I4G,3" must be refused for its "4G", which is no hexadecimal number.
  const Case cases[] = {
      {"index_codes_genleg.txt", 66, "Q41", "index_codes_genleg.txt:66: unknown type"},
      {"index_codes_gen.txt", 3, "S", "index_codes_gen.txt:3: \"S\" lacks its bytes"},
      {"index_codes_ext_gen.txt", 10, "I4G,3", "index_codes_ext_gen.txt:10: \"4G\" is not"},
      {"index_codes_ext_genleg.txt", 7, "P0102", "should have one byte"},
      {"index_codes_genleg.txt", 2, "Z7F02,,2", "unknown flag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    // A new folder for each case keeps one case's damage out of the next.
    const test_support::ScratchFolder folder("embed-bad");
    const std::string dir = BrokenCopy(folder, c.file, c.line, c.text);
    const test_support::ProcessResult result = Embed({"index-codes", dir, folder.File("out.cc")});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
  // A missing line: a table must cover every unit.
  const test_support::ScratchFolder folder("embed-short");
  // BrokenCopy can only replace a line, so it blanks the last one here and the block below removes
  // it.
  const std::string dir = BrokenCopy(folder, "index_codes_gen_97.txt", 256, "");
  {
    std::ifstream in(dir + "/index_codes_gen_97.txt");
    std::vector<std::string> lines;
    for (std::string text; std::getline(in, text);) lines.push_back(text);
    lines.pop_back();
    std::ofstream out(dir + "/index_codes_gen_97.txt", std::ios::trunc);
    for (const std::string& text : lines) out << text << "\n";
  }
  const test_support::ProcessResult result = Embed({"index-codes", dir, folder.File("out.cc")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("255 lines, expected 256"), std::string::npos) << result.err;
}

// The second mention sits on another line and behind a different ideograph, so the check must hold
// across the whole file and not just within a line.
TEST(EmbedSortTablesTest, RefusesAnIdeographListedTwice) {
  const test_support::ScratchFolder folder("embed-han");
  const std::string order = folder.Write("order.txt", "# test\n963F\n4E2D 963F\n");
  const test_support::ProcessResult result =
      Embed({"han-order", order, kWeights, kBig5, folder.File("out.cc")});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("order.txt:3: U+963F is listed twice"), std::string::npos)
      << result.err;
}

// The measured weights and the Big5 order are checked as they are merged.
TEST(EmbedSortTablesTest, RefusesWeightsThatDoNotFit) {
  struct Case {
    const char* weights;
    const char* big5;
    const char* reason;
  };
  // The first six cases share one valid Big5 line, so the weights must cause the refusal. The last
  // has a good weight and lists 4E00 under two Big5 codes. 8101 and D600 are well-formed
  // hexadecimal but refused as weights, while 81G3 already fails as a number.
  const Case cases[] = {
      {"963F\t8103\t1\n963F\t8104\t1\n", "A440\t4E00\n", "U+963F is listed twice"},
      {"0041\t8103\t1\n", "A440\t4E00\n", "U+0041 is measured but not a ranked ideograph"},
      {"963F\t8101\t1\n", "A440\t4E00\n", "U+963F is measured with an invalid weight"},
      {"963F\tD600\t1\n", "A440\t4E00\n", "U+963F is measured with an invalid weight"},
      {"963F\t81G3\t1\n", "A440\t4E00\n", "weights.tsv:1: \"81G3\" is not"},
      {"963F\n", "A440\t4E00\n", "weights.tsv:1: expected two TAB-separated fields"},
      {"963F\t8103\t1\n", "A440\t4E00\nC94A\t4E00\n", "U+4E00 is listed twice in the Big5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const test_support::ScratchFolder folder("embed-weights");
    // The committed pinyin order is used here, so 963F counts as ranked and U+0041 does not.
    const test_support::ProcessResult result =
        Embed({"han-order", kPinyin, folder.Write("weights.tsv", c.weights),
               folder.Write("big5.txt", c.big5), folder.File("out.cc")});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace ktvcat
