// Replays every input of the fuzz regression corpus through the fuzzers' own
// entry points, in the normal and in the sanitizer build. Each file there once
// crashed, leaked or hung the reader; now each must end with a returned
// message that names what was rejected, or read to its end.
//
//   corpus/access/*  bytes opened as an Access database (ReadWholeDatabase)
//   corpus/select/*  texts run as a select statement (RunSelect)

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "entry_points.h"
#include "scratch_folder.h"

namespace ktvcat::fuzz {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

const fs::path kCorpus = fs::path(KTVCAT_SOURCE_DIR) / "tests" / "fuzz_regression" / "corpus";

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> CorpusFiles(const std::string& kind) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCorpus / kind, error)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class AccessRegressionTest : public ::testing::TestWithParam<std::string> {};

TEST_P(AccessRegressionTest, EndsWithAMessageNamingTheFile) {
  const ScratchFolder scratch("fuzz-regression");
  const std::string database = scratch.File("input.mdb");
  const std::vector<std::uint8_t> bytes = ReadBytes(kCorpus / "access" / GetParam());
  const std::optional<std::string> message = ReadWholeDatabase(bytes, database);
  if (message) {
    EXPECT_NE(message->find("\"" + database + "\""), std::string::npos)
        << "the message does not name the file: " << *message;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, AccessRegressionTest, ::testing::ValuesIn(CorpusFiles("access")),
                         TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AccessRegressionTest);

class SelectRegressionTest : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchFolder>("fuzz-regression");
    fixture_ = scratch_->File("fixture.mdb");
    WriteSelectFixture(fixture_);
  }
  static void TearDownTestSuite() { scratch_.reset(); }
  static inline std::unique_ptr<ScratchFolder> scratch_;
  static inline std::string fixture_;
};

TEST_P(SelectRegressionTest, EndsWithAMessageQuotingTheStatementOrTheFile) {
  const std::vector<std::uint8_t> bytes = ReadBytes(kCorpus / "select" / GetParam());
  const std::string sql(bytes.begin(), bytes.end());
  const std::optional<std::string> message = RunSelect(sql, fixture_);
  if (message) {
    const bool points_into_statement =
        message->find("of the select statement") != std::string::npos;
    const bool names_file = message->find(fixture_) != std::string::npos;
    EXPECT_TRUE(points_into_statement || names_file) << *message;
  }
}

INSTANTIATE_TEST_SUITE_P(Corpus, SelectRegressionTest, ::testing::ValuesIn(CorpusFiles("select")),
                         TestName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SelectRegressionTest);

// The fixture itself reads: a statement that selects everything runs to the
// end, so the replays above exercise evaluation and not only failures.
TEST(SelectFixtureTest, WholeTableReads) {
  const ScratchFolder scratch("fuzz-regression");
  const std::string fixture = scratch.File("fixture.mdb");
  WriteSelectFixture(fixture);
  EXPECT_EQ(RunSelect("select * from T where Used = True order by Name", fixture), std::nullopt);
  const std::optional<std::string> unknown = RunSelect("select Nope from T", fixture);
  ASSERT_TRUE(unknown.has_value());
  EXPECT_NE(unknown->find("Nope"), std::string::npos) << *unknown;
}

}  // namespace
}  // namespace ktvcat::fuzz
