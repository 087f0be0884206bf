// SourceDatabase over real files: mdbgen fixtures with a karaoke catalogue in
// the General and the Chinese PRC sort orders, and the Access-saved samples.

#include "conversion/query/source_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "access_samples.h"
#include "conversion/access/access_database.h"
#include "conversion/base/error.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char kSingerSelect[] =
    "select SR_NUM,SR_NAME,SR_WORDCOUNT,SR_INPUTCOdE,SR_IFSHOW,SR_SEX,SR_SEXNAME,SR_ORDER,SRT_CODE"
    "  from OK_Songer where  SR_IfShow=1 order by SR_ORDER,SR_NAME ";
constexpr char kSongSelect[] =
    "select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
    "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by "
    "S_WordCount,S_Name,S_Singer1 ,s_inputcode";
constexpr char kHotSongSelect[] =
    "select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
    "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song where s_ifused=1 order by "
    "S_COUNT desc";

mdbgen::ColumnSpec Col(const char* name, mdbgen::ColumnKind kind) {
  mdbgen::ColumnSpec column;
  column.name = name;
  column.kind = kind;
  return column;
}

mdbgen::DatabaseSpec Catalogue(uint32_t lcid) {
  using K = mdbgen::ColumnKind;
  mdbgen::DatabaseSpec database;
  database.sort_order_lcid = lcid;

  mdbgen::TableSpec language{.name = "OK_Language",
                             .columns = {Col("L_CODE", K::kInteger), Col("L_NAME", K::kText)}};
  language.rows = {{1, "\xE5\x9C\x8B\xE8\xAA\x9E"}, {2, "English"}};
  database.tables.push_back(language);

  mdbgen::TableSpec singer{.name = "OK_Songer",
                           .columns = {Col("SR_NUM", K::kText), Col("SR_NAME", K::kText),
                                       Col("SR_WORDCOUNT", K::kInteger),
                                       Col("SR_INPUTCODE", K::kText), Col("SR_IFSHOW", K::kInteger),
                                       Col("SR_SEX", K::kInteger), Col("SR_SEXNAME", K::kText),
                                       Col("SR_ORDER", K::kInteger), Col("SRT_CODE", K::kInteger),
                                       Col("SR_STAR", K::kBoolean), Col("SR_PHOTO", K::kOle)}};
  singer.rows = {
      {"S1", "Zhang", 5, "zx", 1, 1, "M", 2, 1, true, "AQI="},
      {"S2", "alpha", 5, "a", 1, 0, "F", 1, 1, false, nullptr},
      {"S3", "Beta", 4, "b", 0, 0, "F", 1, 1, true, nullptr},
      {"S4", "ALPHA", 5, "a", 1, 0, "F", 1, 2, false, nullptr},
      {"S5", nullptr, 1, nullptr, 1, 1, "M", 1, 1, true, nullptr},
      {"S6", "beta", 1, "b", nullptr, 1, "M", 0, 1, false, nullptr},
  };
  database.tables.push_back(singer);

  mdbgen::TableSpec song{
      .name = "ok_song",
      .columns = {Col("S_Code", K::kText), Col("S_NAME", K::kText), Col("SR_Num", K::kText),
                  Col("SR_Num2", K::kText), Col("S_Singer1", K::kText), Col("S_Singer2", K::kText),
                  Col("L_CODE", K::kInteger), Col("ST_Code", K::kInteger),
                  Col("S_WORDCOUNT", K::kInteger), Col("S_INPUTCODE", K::kText),
                  Col("S_CopyDest", K::kText), Col("S_COUNT", K::kLongInteger),
                  Col("S_INPUTDATE", K::kDateTime), Col("S_IFNEW", K::kText),
                  Col("S_IfUsed", K::kInteger)}};
  // 中国 (U+4E2D), 阿里 (U+963F), 北京 (U+5317), 爱 (U+7231).
  const auto row = [](const char* code, const char* name, const char* singer, int words,
                      const char* input, json count, json date, int used) {
    return std::vector<json>{code,  name,  "R1", nullptr, singer, nullptr, 1,   2,
                             words, input, "D:", count,   date,   "0",     used};
  };
  song.rows = {
      row("A1", "\xE4\xB8\xAD\xE5\x9B\xBD", "\xE5\x88\x98", 2, "zg", 50, "2020-01-01T10:00:00", 1),
      row("A2", "\xE9\x98\xBF\xE9\x87\x8C", "\xE7\x8E\x8B", 2, "al", 70, "1974-09-21", 1),
      row("A3", "\xE5\x8C\x97\xE4\xBA\xAC", "\xE5\xBC\xA0", 2, "bj", 50, nullptr, 1),
      row("A4", "\xE7\x88\xB1", "\xE7\x8E\x8B", 1, "a", 10, "1899-12-29T06:00:00", 1),
      row("A5", "hidden", "X", 1, "h", 99, nullptr, 0),
      row("A6", "Love", "Amy", 1, "l", 90, nullptr, 1),
      row("A7", "love", "amy", 1, "l2", nullptr, nullptr, 1),
  };
  database.tables.push_back(song);
  return database;
}

class SourceDatabaseTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test_support::ScratchFolder>("source");
    mdbgen::WriteDatabase(Catalogue(1033), General());
    mdbgen::WriteDatabase(Catalogue(2052), ChinesePrc());
  }
  static void TearDownTestSuite() { folder_.reset(); }
  static std::string General() { return folder_->File("general.mdb"); }
  static std::string ChinesePrc() { return folder_->File("prc.mdb"); }

  // Every row of `sql` as the texts of column `column`, joined by ' '.
  static std::string Column(SourceDatabase& source, const std::string& sql, const char* column) {
    auto cursor = source.ExecuteWithRows(sql);
    std::string out;
    while (cursor->Next()) {
      out += (out.empty() ? "" : " ") + std::string(cursor->ColumnTextByName(column));
    }
    return out;
  }

  static inline std::unique_ptr<test_support::ScratchFolder> folder_;
};

TEST_F(SourceDatabaseTest, OpensNothingUntilTheFirstSelect) {
  const std::string missing = folder_->File("no such file.mdb");
  SourceDatabase source(missing);  // does not throw
  EXPECT_EQ(source.path(), missing);
  try {
    source.ExecuteWithRows("select l_code,l_name  from OK_Language");
    ADD_FAILURE() << "no error";
  } catch (const ConversionError& error) {
    EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
  }
}

TEST_F(SourceDatabaseTest, OpensTheFileOnceAndKeepsIt) {
  SourceDatabase source(General());
  AccessDatabase& first = source.database();
  source.ExecuteWithRows("select l_code,l_name  from OK_Language");
  EXPECT_EQ(&source.database(), &first);
  EXPECT_EQ(first.sort_order_lcid(), 1033u);
}

TEST_F(SourceDatabaseTest, RunsTheCopiersStatementsAsBuilt) {
  SourceDatabase source(General());
  {
    // ColumnIsNull reports the NULL that ColumnText renders as empty text.
    auto cursor = source.ExecuteWithRows("select SR_NUM, SR_NAME, SR_INPUTCODE from OK_Songer");
    std::string nulls;
    while (cursor->Next()) nulls += cursor->ColumnIsNull(1) ? 'N' : '-';
    EXPECT_EQ(nulls, "----N-");
  }
  EXPECT_EQ(Column(source, "select l_code,l_name  from OK_Language", "l_name"),
            "\xE5\x9C\x8B\xE8\xAA\x9E English");
  // Singers shown, by order then name: NULL name first, equal names in storage order.
  EXPECT_EQ(Column(source, kSingerSelect, "sr_num"), "S5 S2 S4 S1");
  // Songs by word count, name, singer, input code; under General, Latin
  // before Chinese and Chinese in code-point order (中 < 北 < 阿).
  EXPECT_EQ(Column(source, kSongSelect, "s_code"), "A6 A7 A4 A1 A3 A2");
  // Hot songs by play count, highest first, ties in storage order, NULL last.
  EXPECT_EQ(Column(source, kHotSongSelect, "s_code"), "A6 A2 A1 A3 A4 A7");
}

TEST_F(SourceDatabaseTest, OrdersChineseByPinyinUnderTheChinesePrcSortOrder) {
  SourceDatabase source(ChinesePrc());
  EXPECT_EQ(source.database().sort_order_lcid(), 2052u);
  // Love before 爱 (ai): Latin before Chinese; 阿里 (a) < 北京 (bei) < 中国 (zhong).
  EXPECT_EQ(Column(source, kSongSelect, "s_code"), "A6 A7 A4 A2 A3 A1");
}

TEST_F(SourceDatabaseTest, TrimsTrailingBlanksControlCharactersAndSemicolons) {
  SourceDatabase source(General());
  for (const char* tail : {"", " ", " ;", ";;", " \t\r\n", "\x01\x1F ; ;"}) {
    SCOPED_TRACE(tail);
    EXPECT_EQ(Column(source, std::string("select l_code from OK_Language") + tail, "L_CODE"),
              "1 2");
  }
  // Only the tail is trimmed.
  EXPECT_THROW(source.ExecuteWithRows("select l_code from OK_Language; where l_code=1 ;"),
               ConversionError);
  EXPECT_THROW(source.ExecuteWithRows(" ;select l_code from OK_Language"), ConversionError);
}

TEST_F(SourceDatabaseTest, RendersAndReadsDatesFromTheFile) {
  SourceDatabase source(General());
  auto cursor =
      source.ExecuteWithRows("select S_Code, s_inputdate, S_COUNT from ok_song where s_ifused=1");
  EXPECT_EQ(cursor->ExpectedRowCount(), -1);
  std::vector<std::string> dates;
  std::vector<double> ole_dates;
  while (cursor->Next()) {
    dates.emplace_back(cursor->ColumnText(1));
    ole_dates.push_back(cursor->ColumnDateTimeByName("S_INPUTDATE"));
  }
  const std::vector<std::string> expected_dates = {"2020-01-01T10:00:00", "1974-09-21", "",
                                                   "1899-12-29T06:00:00", "",           ""};
  EXPECT_EQ(dates, expected_dates);
  ASSERT_EQ(ole_dates.size(), 6u);
  EXPECT_NEAR(ole_dates[0], 43831 + 10.0 / 24, 1e-9);
  EXPECT_EQ(ole_dates[1], 27293);
  EXPECT_EQ(ole_dates[2], 0);  // NULL
  EXPECT_EQ(ole_dates[3], -1.25);
}

TEST_F(SourceDatabaseTest, YesNoColumnsNeverEqualOne) {
  SourceDatabase source(General());
  EXPECT_EQ(Column(source, "select SR_NUM from OK_Songer where SR_STAR=1", "SR_NUM"), "");
  EXPECT_EQ(Column(source, "select SR_NUM from OK_Songer where SR_STAR=True", "SR_NUM"),
            "S1 S3 S5");
  EXPECT_EQ(Column(source, "select SR_NUM, SR_STAR from OK_Songer where SR_STAR", "SR_STAR"),
            "-1 -1 -1");
}

struct ErrorCase {
  const char* sql;
  std::vector<const char*> parts;  // each must appear in the message
};

TEST_F(SourceDatabaseTest, ReportsErrorsWithTheirPlaceAndTheFile) {
  SourceDatabase source(General());
  const std::string file = General();
  const std::vector<ErrorCase> cases = {
      {"select l_code from OK_Lang", {"OK_Lang", file.c_str()}},
      {"select l_code, l_nom from ok_language",
       {"No column \"l_nom\"", "OK_Language", file.c_str(), "at character 16"}},
      {"select SR_NUM from OK_Songer where SR_NAME = 1",
       {"Data type mismatch in criteria expression.", "OK_Songer", file.c_str()}},
      {"select SR_NUM from OK_Songer where SR_IFSHOW = '1'",
       {"Data type mismatch in criteria expression.", "OK_Songer", file.c_str()}},
      {"select SR_NUM from OK_Songer order by SR_PHOTO",
       {"Can't sort on Memo or OLE Object.", "SR_PHOTO", file.c_str()}},
      {"select SR_NUM from OK_Songer where",
       {"at character 35", "select SR_NUM from OK_Songer where\""}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.sql);
    try {
      source.ExecuteWithRows(c.sql);
      ADD_FAILURE() << "no error";
    } catch (const ConversionError& error) {
      for (const char* part : c.parts) {
        EXPECT_NE(std::string(error.what()).find(part), std::string::npos)
            << error.what() << "\nmissing: " << part;
      }
    }
  }
}

TEST(SourceDatabaseSamplesTest, FiltersAndSortsATableSavedByAccess) {
  const std::string path = test_support::AccessSample("testV2000.mdb");
  SourceDatabase source(path);
  // Table1: A Text, ..., G Date/Time, H Currency, I Yes/No; two rows.
  auto all = source.ExecuteWithRows("select * from table1");
  EXPECT_EQ(all->ColumnCount(), 9);
  EXPECT_EQ(all->ColumnName(8), "I");
  EXPECT_EQ(all->ExpectedRowCount(), 2);
  auto sorted = source.ExecuteWithRows(
      "SELECT a, g, h FROM [Table1] WHERE i = True OR h < 1 "
      "ORDER BY g DESC;");
  ASSERT_EQ(sorted->ExpectedRowCount(), 2);
  ASSERT_TRUE(sorted->Next());
  EXPECT_EQ(sorted->ColumnTextByName("A"), "a");
  EXPECT_EQ(sorted->ColumnTextByName("G"), "1981-12-12");
  ASSERT_TRUE(sorted->Next());
  EXPECT_EQ(sorted->ColumnTextByName("A"), "abcdefg");
  EXPECT_EQ(sorted->ColumnTextByName("H"), "3.50");
  EXPECT_EQ(sorted->ColumnDateTimeByName("g"), 27293);
  EXPECT_FALSE(sorted->Next());
  EXPECT_THROW(source.ExecuteWithRows("select a from Table1 where a = 1"), ConversionError);
}

// A mixed-script catalogue in four sort orders, read back row by row. The
// expected orders come from the code tables (data/access-order, quoted) and,
// under the Chinese orders, the weights of data/han-order.
TEST_F(SourceDatabaseTest, OrdersAMixedScriptCatalogueByTheFilesSortOrder) {
  using K = mdbgen::ColumnKind;
  mdbgen::TableSpec titles{.name = "titles",
                           .columns = {Col("code", K::kText), Col("title", K::kText)}};
  titles.rows = {
      {"T01", "_under"}, {"T02", "!Bang"}, {"T03", "10cc"},     {"T04", "co-op"}, {"T05", "coop"},
      {"T06", "O'Neil"}, {"T07", "ONeil"}, {"T08", "abc "},     {"T09", "ABC"},   {"T10", "가"},
      {"T11", "차"},     {"T12", "一"},    {"T13", "阿"},       {"T14", "中"},    {"T15", "さくら"},
      {"T16", "ㄅ"},     {"T17", "Ωmega"}, {"T18", "A\u2013B"}, {"T19", "AB"},    {"T20", "𠀀"},
      {"T21", "㐀"},
  };
  struct Case {
    uint32_t lcid;
    uint8_t version;
    const char* codes;
  };
  const Case cases[] = {
      // Legacy: 㐀 X (empty key) first; ! S9 < _ S2B03 < 1 S38 < AB < A–B (U89 after
      // the text) < abc = ABC (storage order) < coop < co-op < ONeil < O'Neil < Ω S7923
      // < さ Z7F12 < ㄅ S8002 < 가 S8103 < 一 S9F02 < 中 S9F3D < 차 SA227 < 𠀀 B042 < 阿 SE83B.
      {1033, 0,
       "T21 T02 T01 T03 T19 T18 T08 T09 T05 T04 T07 T06 T17 T15 T16 T10 T12 T14 T11 T20 T13"},
      // 2010: ! S71C < _ S744 < 1 SD19 < ... < Ω SF32 < さ < ㄅ SA402 < 가 SC003 < 차 SE0F5
      // < 一 SFDFF3C6A < 中 SFDFF3C97 < 阿 SFDFF853B < 㐀 SFDFF8F02 < 𠀀 FE02.
      {1033, 1,
       "T02 T01 T03 T19 T18 T08 T09 T05 T04 T07 T06 T17 T15 T16 T10 T11 T12 T14 T13 T21 T20"},
      // Chinese PRC: legacy codes, the ideographs by Access's weights: 가 S8103 = 阿
      // 8103 (storage order) < 차 SA227 < 一 C8B5 < 中 D1D8 < 𠀀 (rank 20894) < 㐀
      // (rank 20908), the last two merged in after the weights of their pinyin
      // neighbours.
      {2052, 0,
       "T02 T01 T03 T19 T18 T08 T09 T05 T04 T07 T06 T17 T15 T16 T10 T13 T11 T12 T14 T20 T21"},
      // Chinese Taiwan: legacy codes, the ideographs by Big5 code: 가 S8103 < 一 (Big5
      // A440, weight 810F) < 中 (A4A4, 8150) < 阿 (AAFC, 8561) < 차 SA227; 㐀 and 𠀀,
      // which Big5 lacks, last by code point.
      {1028, 0,
       "T02 T01 T03 T19 T18 T08 T09 T05 T04 T07 T06 T17 T15 T16 T10 T12 T14 T13 T11 T21 T20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lcid) + " v" + std::to_string(c.version));
    mdbgen::DatabaseSpec database{.sort_order_lcid = c.lcid, .sort_order_version = c.version};
    database.tables.push_back(titles);
    const std::string path =
        folder_->File("mixed" + std::to_string(c.lcid) + "v" + std::to_string(c.version) + ".mdb");
    mdbgen::WriteDatabase(database, path);
    SourceDatabase source(path);
    EXPECT_EQ(Column(source, "select code from titles order by title", "code"), c.codes);
    EXPECT_EQ(source.database().sort_order_version(), c.version);
  }
}

}  // namespace
}  // namespace ktvcat
