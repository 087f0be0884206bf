// The spreadsheet writer of `ktvcat export --format xlsx`: the dates a
// spreadsheet can show and their serial numbers, and the sheet names it takes.
// The spreadsheets themselves are read back in export_command_test.cc.

#include "cli/xlsx_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "conversion/base/error.h"
#include "scratch_folder.h"

namespace ktvcat::cli {
namespace {

TEST(SpreadsheetSerialTest, CountsAsSpreadsheetsCountWithTheirLeapDayOf1900) {
  const struct {
    double ole;
    std::optional<double> serial;
  } cases[] = {
      {45447.5, 45447.5},              // 2024-06-04 12:00: the counts agree since 1900-03-01
      {61, 61},                        // 1900-03-01
      {60, 59},                        // 1900-02-28: spreadsheets count a 1900-02-29
      {2, 1},                          // 1900-01-01, a spreadsheet's day 1
      {0.75, 0.75},                    // 18:00 alone, on day 0
      {0, 0},                          // midnight alone
      {1.5, std::nullopt},             // 1899-12-31 12:00: before a spreadsheet's first day
      {-1.25, std::nullopt},           // 1899-12-29 06:00
      {45447.0 + 0.4 / 86400, 45447},  // rounded to the second, as export renders it
      {NAN, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ole);
    EXPECT_EQ(SpreadsheetSerialOfOleDate(c.ole), c.serial);
  }
}

TEST(SheetNameTest, ReplacesWhatASheetNameCannotHoldAndCutsItTo31Characters) {
  EXPECT_EQ(SheetName("ok_song"), "ok_song");
  EXPECT_EQ(SheetName("a[b]:c*d?e/f\\g"), "a_b__c_d_e_f_g");
  EXPECT_EQ(SheetName("'quoted'"), "_quoted_");
  EXPECT_EQ(SheetName(""), "Sheet1");
  // 31 characters, not bytes: a Chinese name is cut between characters.
  std::string chinese;
  for (int i = 0; i < 40; ++i) chinese += "歌";
  std::string expected;
  for (int i = 0; i < 31; ++i) expected += "歌";
  EXPECT_EQ(SheetName(chinese), expected);
}

// `rows` rows of one column named "value", each holding `text` (empty: NULL).
class RepeatingCursor : public Cursor {
 public:
  RepeatingCursor(int64_t rows, std::string text) : rows_(rows), text_(std::move(text)) {}
  bool Next() override { return read_++ < rows_; }
  int ColumnCount() const override { return 1; }
  const std::string& ColumnName(int) const override { return name_; }
  std::string_view ColumnText(int) override { return text_; }
  std::string_view ColumnTextByName(std::string_view) override { return text_; }
  double ColumnDateTime(int) override { return 0; }
  double ColumnDateTimeByName(std::string_view) override { return 0; }
  int64_t ExpectedRowCount() const override { return rows_; }

 private:
  int64_t rows_;
  int64_t read_ = 0;
  std::string text_;
  std::string name_ = "value";
};

// A sheet holds 1 048 576 rows with its header; one more fails, naming the
// table, and leaves no file.
TEST(WriteXlsxRowsTest, ATableLongerThanASheetFailsAndWritesNothing) {
  const test_support::ScratchFolder folder("xlsx");
  const CellKind kinds[] = {CellKind::kText};
  RepeatingCursor fits(kMaxSheetDataRows, "");
  EXPECT_EQ(WriteXlsxRows(fits, kinds, "ok_song", folder.File("fits.xlsx")), kMaxSheetDataRows);
  EXPECT_TRUE(std::filesystem::exists(folder.File("fits.xlsx")));

  RepeatingCursor too_long(kMaxSheetDataRows + 1, "");
  try {
    WriteXlsxRows(too_long, kinds, "ok_song", folder.File("long.xlsx"));
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "export: ok_song has more than 1048575 rows, the most a spreadsheet's sheet "
                 "holds below its header; export it in parts with --where, or as CSV");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("long.xlsx")));
}

// A cell holds 32 767 characters (not bytes); a longer text fails by row and column.
TEST(WriteXlsxRowsTest, ATextLongerThanACellHoldsFailsNamingRowAndColumn) {
  const test_support::ScratchFolder folder("xlsx");
  const CellKind kinds[] = {CellKind::kText};
  std::string longest;
  for (int i = 0; i < 32767; ++i) longest += "歌";
  RepeatingCursor fits(2, longest);
  EXPECT_EQ(WriteXlsxRows(fits, kinds, "t", folder.File("fits.xlsx")), 2);
  RepeatingCursor too_long(2, longest + "x");
  try {
    WriteXlsxRows(too_long, kinds, "t", folder.File("long.xlsx"));
    FAIL() << "no error";
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(),
                 "export: t, row 1, column \"value\": a text of 32768 characters is longer "
                 "than the 32767 a spreadsheet cell holds; leave the column out with "
                 "--columns, or export as CSV");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("long.xlsx")));
}

}  // namespace
}  // namespace ktvcat::cli
