// The synthetic karaoke catalogue: its table shapes and its content rules,
// read back through libmdb.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "conversion/base/ole_date.h"
#include "libmdb_table.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace mdbgen {
namespace {

using mdbgen_test::LibmdbTable;
using mdbgen_test::ReadWithLibmdb;

// One expected column. The type numbers are the codes in the table definition: 3 is Integer, 4
// Long Integer, 8 Date/Time and 10 Text. Text takes two bytes per character, so a size of 100
// means 50 characters.
struct Shape {
  std::string name;
  int type;  // Jet type code
  int size;  // bytes as libmdb reports them
};

// Maps each table name to its columns in stored order, which the test compares index by index. The
// map is allocated once and never freed, so no destructor runs for it at exit.
const std::map<std::string, std::vector<Shape>>& ExpectedShapes() {
  static const auto* shapes = new std::map<std::string, std::vector<Shape>>{
      {"OK_Language", {{"l_code", 3, 2}, {"l_name", 10, 100}}},
      {"OK_Songer",
       {{"SR_NUM", 10, 40},
        {"SR_NAME", 10, 200},
        {"SR_PHOTONO", 10, 100},
        {"SR_WORDCOUNT", 3, 2},
        {"SR_INPUTCODE", 10, 100},
        {"SR_IFSHOW", 3, 2},
        {"SR_SEX", 3, 2},
        {"SR_SEXNAME", 10, 20},
        {"SR_ORDER", 3, 2},
        {"SRT_CODE", 3, 2}}},
      {"ok_songertype", {{"srt_code", 3, 2}, {"srt_name", 10, 100}}},
      {"ok_songtype", {{"st_code", 3, 2}, {"st_name", 10, 100}}},
      {"ok_song",
       {{"S_Code", 10, 40},
        {"S_NAME", 10, 200},
        {"sr_num", 10, 40},
        {"sr_num2", 10, 40},
        {"s_singer1", 10, 200},
        {"s_singer2", 10, 200},
        {"L_code", 3, 2},
        {"st_code", 3, 2},
        {"s_wordcount", 3, 2},
        {"s_inputcode", 10, 100},
        {"s_copydest", 10, 510},
        {"s_count", 4, 4},
        {"s_inputdate", 8, 8},
        {"s_ifnew", 10, 20},
        {"s_ifused", 3, 2}}},
  };
  return *shapes;
}

// Reads an Integer cell through memcpy, which has no alignment demands on the buffer. The cell
// must hold at least two bytes, in the byte order of the host.
int16_t Int16(const mdbgen_test::LibmdbCell& cell) {
  int16_t v = 0;
  std::memcpy(&v, cell.bytes.data(), 2);
  return v;
}

// Shares one generated catalogue of 20000 songs between the tests of the suite, so it is written
// once. The tests only read that file; the one that needs more catalogues writes them beside it
// under other names.
class CatalogueTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<ktvcat::test_support::ScratchFolder>("catalogue");
    path_ = new std::string(folder_->File("catalogue.mdb"));
    // The fixed seed and the fixed `now` make the content repeatable. The date checks and the byte
    // comparison below depend on these same values.
    WriteCatalogue({.songs = 20000, .seed = 7, .now = "2026-01-01T12:00:00"}, *path_);
  }
  static void TearDownTestSuite() {
    folder_.reset();
    delete path_;
  }
  static inline std::unique_ptr<ktvcat::test_support::ScratchFolder> folder_;
  static std::string* path_;
};
std::string* CatalogueTest::path_ = nullptr;

TEST_F(CatalogueTest, HasTheFiveTablesWithTheirColumns) {
  std::vector<std::string> tables = mdbgen_test::LibmdbUserTables(*path_);
  // Sorting removes any dependence on the order in which the tables are listed. Upper case sorts
  // before lower case in byte order, hence "OK_Songer" ahead of "ok_song".
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"OK_Language", "OK_Songer", "ok_song",
                                              "ok_songertype", "ok_songtype"}));
  for (const auto& [name, shape] : ExpectedShapes()) {
    SCOPED_TRACE(name);
    const LibmdbTable table = ReadWithLibmdb(*path_, name);
    // Stops the test on a different column count, because the loop below indexes both lists with
    // the same `i`.
    ASSERT_EQ(table.columns.size(), shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
      EXPECT_EQ(table.columns[i].name, shape[i].name);
      EXPECT_EQ(table.columns[i].type, shape[i].type) << shape[i].name;
      EXPECT_EQ(table.columns[i].size, shape[i].size) << shape[i].name;
    }
  }
}

// Loads the languages, song types and singers first, then walks the songs once. Rules that hold
// for a single row are checked in the loop; the mix of the whole catalogue is only tallied there
// and compared with thresholds afterwards.
TEST_F(CatalogueTest, SongsFollowTheContentRules) {
  const LibmdbTable songs = ReadWithLibmdb(*path_, "ok_song");
  ASSERT_EQ(songs.rows.size(), 20000u);
  // The row count the table declares must agree with the number of rows actually read.
  EXPECT_EQ(songs.declared_rows, 20000u);

  std::set<int> languages;
  for (const auto& row : ReadWithLibmdb(*path_, "OK_Language").rows)
    languages.insert(Int16(row[0]));
  std::set<int> song_types;
  for (const auto& row : ReadWithLibmdb(*path_, "ok_songtype").rows)
    song_types.insert(Int16(row[0]));
  std::map<std::string, std::string> singer_names;
  for (const auto& row : ReadWithLibmdb(*path_, "OK_Songer").rows)
    singer_names[row[0].text] = row[1].text;

  // The same moment as the `now` given to WriteCatalogue, as a count of days, so differences
  // between dates below are in days.
  const double now = ktvcat::OleDateFromCivil({2026, 1, 1, 12, 0, 0});
  std::set<std::string> codes;
  // Groups the distinct spellings of a name under its lower-case form. "Love" and "LOVE" would
  // both land under "love" and give a set of two.
  std::map<std::string, std::set<std::string>> names_by_lower;
  std::map<int32_t, int> counts;
  int used = 0, null_dates = 0, future = 0, recent = 0, empty_singer2 = 0, null_singer2 = 0;
  int duets = 0, null_copydest = 0, empty_copydest = 0;
  bool hyphen = false, apostrophe = false, simplified = false, traditional = false;
  bool kana = false, hangul = false, latin = false;
  for (const auto& row : songs.rows) {
    ASSERT_FALSE(row[0].is_null);
    EXPECT_TRUE(codes.insert(row[0].text).second) << "duplicate code " << row[0].text;
    const std::string& name = row[1].text;
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names_by_lower[lower].insert(name);
    hyphen |= name.find('-') != std::string::npos;
    apostrophe |= name.find('\'') != std::string::npos;
    simplified |= name.find("爱") != std::string::npos || name.find("梦") != std::string::npos;
    traditional |= name.find("愛") != std::string::npos || name.find("夢") != std::string::npos;
    kana |=
        name.find("さくら") != std::string::npos || name.find("ありがとう") != std::string::npos;
    hangul |= name.find("사랑") != std::string::npos;
    latin |= !name.empty() && std::isalpha(static_cast<unsigned char>(name[0]));
    // Must come before the lookup below: operator[] would quietly add an unknown singer with an
    // empty name.
    ASSERT_TRUE(singer_names.count(row[2].text)) << row[2].text;
    EXPECT_EQ(row[4].text, singer_names[row[2].text]);
    // The second singer has three states, counted apart: null, an empty string, or the number of a
    // singer. Only the last makes a duet, whose stored name must match the singer table.
    if (row[3].is_null) {
      ++null_singer2;
    } else if (row[3].text.empty()) {
      ++empty_singer2;
    } else {
      ++duets;
      EXPECT_EQ(row[5].text, singer_names[row[3].text]);
    }
    EXPECT_TRUE(languages.count(Int16(row[6]))) << Int16(row[6]);
    EXPECT_TRUE(song_types.count(Int16(row[7]))) << Int16(row[7]);
    // One pinyin (or romanised) initial per word.
    EXPECT_EQ(static_cast<size_t>(Int16(row[8])), row[9].text.size()) << name;
    EXPECT_TRUE(std::all_of(row[9].text.begin(), row[9].text.end(),
                            [](char c) { return c >= 'A' && c <= 'Z'; }));
    // Null and empty are different stored values, so each has its own tally. The comparison adds 0
    // or 1.
    null_copydest += row[10].is_null;
    empty_copydest += !row[10].is_null && row[10].text.empty();
    int32_t count = 0;
    std::memcpy(&count, row[11].bytes.data(), 4);
    ++counts[count];
    if (row[12].is_null) {
      ++null_dates;
    } else {
      double date = 0;
      std::memcpy(&date, row[12].bytes.data(), 8);
      // Ten years are at most 3653 days: 3650 plus three leap days, as from 2016-01-01 to
      // 2026-01-01.
      EXPECT_GE(date, now - 3653) << "older than ten years";
      future += date > now;
      // Future dates are excluded here, so a row counts as future or recent but not both.
      recent += date <= now && now - date < 30;
    }
    const int16_t ifused = Int16(row[14]);
    EXPECT_TRUE(ifused == 0 || ifused == 1);
    used += ifused;
  }
  // Between 93 and 97 percent of the songs are in use: more than 18600 and fewer than 19400 of
  // 20000.
  EXPECT_GT(used, 20000 * 93 / 100);
  EXPECT_LT(used, 20000 * 97 / 100);
  EXPECT_GT(null_dates, 50);
  EXPECT_GT(future, 50);
  EXPECT_GT(recent, 500);
  EXPECT_GT(duets, 1000);
  EXPECT_GT(null_singer2, 100);
  EXPECT_GT(empty_singer2, 100);
  EXPECT_GT(null_copydest, 10);
  EXPECT_GT(empty_copydest, 10);
  EXPECT_GT(counts[0], 20000 / 5);  // many songs never played: ties
  // The map holds one entry per distinct play count. Fewer than 6666 entries for 20000 songs means
  // over three songs share a count on average, so sorting by it meets ties.
  EXPECT_LT(counts.size(), 20000u / 3);
  EXPECT_TRUE(hyphen && apostrophe && simplified && traditional && kana && hangul && latin);
  const bool equal_but_for_case =
      std::any_of(names_by_lower.begin(), names_by_lower.end(),
                  [](const auto& entry) { return entry.second.size() > 1; });
  // At least one pair of names must differ in nothing but case.
  EXPECT_TRUE(equal_but_for_case);
}

// Checks each singer's number, type and flags in one pass, then requires that the optional photo
// number occurs both as null and as an empty string.
TEST_F(CatalogueTest, SingersShowOrHideAndReferToTypes) {
  std::set<int> singer_types;
  for (const auto& row : ReadWithLibmdb(*path_, "ok_songertype").rows)
    singer_types.insert(Int16(row[0]));
  const LibmdbTable singers = ReadWithLibmdb(*path_, "OK_Songer");
  ASSERT_GE(singers.rows.size(), 20u);
  int shown = 0, null_photo = 0, empty_photo = 0;
  std::set<std::string> numbers;
  for (const auto& row : singers.rows) {
    EXPECT_TRUE(numbers.insert(row[0].text).second);
    const int16_t show = Int16(row[5]);
    EXPECT_TRUE(show == 0 || show == 1);
    shown += show;
    null_photo += row[2].is_null;
    empty_photo += !row[2].is_null && row[2].text.empty();
    EXPECT_TRUE(singer_types.count(Int16(row[9])));
    const int16_t sex = Int16(row[6]);
    // 1 and 2 have their own label; any other code must carry the label for a group.
    EXPECT_EQ(row[7].text, sex == 1 ? "男" : sex == 2 ? "女" : "组合");
  }
  // The two strict bounds together demand at least one shown and one hidden singer.
  EXPECT_GT(shown, 0);
  EXPECT_LT(shown, static_cast<int>(singers.rows.size()));
  EXPECT_GT(null_photo, 0);
  EXPECT_GT(empty_photo, 0);
}

// Reads the file in binary mode so that bytes are compared unchanged. A file that cannot be opened
// gives an empty string.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(CatalogueTest, SameOptionsSameBytes) {
  const std::string again = folder_->File("again.mdb");
  WriteCatalogue({.songs = 20000, .seed = 7, .now = "2026-01-01T12:00:00"}, again);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole databases, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(Contents(again) == Contents(*path_));
  const std::string other = folder_->File("other.mdb");
  // Only the seed differs from the shared catalogue, so this shows that the seed really affects
  // the content.
  WriteCatalogue({.songs = 20000, .seed = 8, .now = "2026-01-01T12:00:00"}, other);
  EXPECT_FALSE(Contents(other) == Contents(*path_));
}

// Covers a `now` that is not a date and a negative song count. Both calls use one path, and its
// absence is checked after the two of them.
TEST(CatalogueOptionsTest, BadOptionsLeaveNoFile) {
  const std::string path = (std::filesystem::temp_directory_path() / "bad-catalogue.mdb").string();
  EXPECT_THROW(WriteCatalogue({.songs = 10, .seed = 1, .now = "yesterday"}, path),
               std::runtime_error);
  EXPECT_THROW(WriteCatalogue({.songs = -1, .seed = 1, .now = "2026-01-01T00:00:00"}, path),
               std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace mdbgen
