// CSV and JSON Lines output of a cursor's rows.

#include "cli/export_writer.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <vector>

#include "conversion/base/error.h"

namespace ktvcat::cli {
namespace {

// A cursor over fixed rows; nullopt is NULL.
class FakeCursor : public Cursor {
 public:
  FakeCursor(std::vector<std::string> names,
             std::vector<std::vector<std::optional<std::string>>> rows)
      : names_(std::move(names)), rows_(std::move(rows)) {}

  // row_ starts at -1, so the first call moves to row 0, and the column getters may be used only
  // after a call that returned true. With no rows the first call already returns false.
  bool Next() override { return ++row_ < static_cast<int>(rows_.size()); }
  int ColumnCount() const override { return static_cast<int>(names_.size()); }
  const std::string& ColumnName(int index) const override { return names_[index]; }
  // The view points into rows_, so it lasts no longer than the cursor. NULL and an empty string
  // both give an empty view; ColumnIsNull tells them apart.
  std::string_view ColumnText(int index) override {
    const auto& value = rows_[row_][index];
    return value ? std::string_view(*value) : std::string_view();
  }
  bool ColumnIsNull(int index) override { return !rows_[row_][index].has_value(); }
  // The lookups by name and the date getters throw, so a test fails if WriteRows comes to depend
  // on them.
  std::string_view ColumnTextByName(std::string_view) override {
    throw ConversionError("not used");
  }
  double ColumnDateTime(int) override { throw ConversionError("not used"); }
  double ColumnDateTimeByName(std::string_view) override { throw ConversionError("not used"); }
  int64_t ExpectedRowCount() const override { return static_cast<int64_t>(rows_.size()); }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  int row_ = -1;
};

// A comma, a quote, a line feed or a carriage return makes a field quoted, and quotes inside are
// doubled. Blanks and Chinese text alone do not.
TEST(AppendCsvFieldTest, QuotesOnlyWhenNeeded) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"", ""},
      {"with space", "with space"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"line\nbreak", "\"line\nbreak\""},
      {"cr\r", "\"cr\r\""},
      {"中文", "中文"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCsvField(c.text, &out);
    EXPECT_EQ(out, c.expected) << c.text;
  }
}

// Returns a new cursor for each test, since WriteRows moves it to its end. The rows hold NULL in
// the last and first columns, an empty string, and text that both formats must escape.
FakeCursor SampleCursor() {
  return FakeCursor(
      {"code", "name", "note"},
      {{"1", "Ann", std::nullopt}, {"2", "", "a,\"b\""}, {std::nullopt, "中文", "x\ny"}});
}

TEST(WriteRowsTest, Csv) {
  FakeCursor cursor = SampleCursor();
  std::ostringstream out;
  EXPECT_EQ(WriteRows(cursor, ExportFormat::kCsv, out), 3);
  // NULL is written as nothing and an empty string as "", so a reader can tell them apart.
  // AppendCsvField leaves empty text bare, so WriteRows has to add those quotes.
  EXPECT_EQ(out.str(),
            "code,name,note\r\n"
            "1,Ann,\r\n"
            "2,\"\",\"a,\"\"b\"\"\"\r\n"
            ",中文,\"x\ny\"\r\n");
}

TEST(WriteRowsTest, JsonLines) {
  FakeCursor cursor = SampleCursor();
  std::ostringstream out;
  EXPECT_EQ(WriteRows(cursor, ExportFormat::kJsonLines, out), 3);
  EXPECT_EQ(out.str(),
            "{\"code\":\"1\",\"name\":\"Ann\",\"note\":null}\n"
            "{\"code\":\"2\",\"name\":\"\",\"note\":\"a,\\\"b\\\"\"}\n"
            "{\"code\":null,\"name\":\"中文\",\"note\":\"x\\ny\"}\n");
}

// The CSV header comes from the column names and needs no row; JSON Lines repeats the names in
// each object, so without rows there is no output.
TEST(WriteRowsTest, EmptyResultGivesHeaderOnlyOrNothing) {
  FakeCursor csv({"a", "b"}, {});
  std::ostringstream csv_out;
  EXPECT_EQ(WriteRows(csv, ExportFormat::kCsv, csv_out), 0);
  EXPECT_EQ(csv_out.str(), "a,b\r\n");
  FakeCursor jsonl({"a", "b"}, {});
  std::ostringstream jsonl_out;
  EXPECT_EQ(WriteRows(jsonl, ExportFormat::kJsonLines, jsonl_out), 0);
  EXPECT_EQ(jsonl_out.str(), "");
}

// The expected text is 128893 bytes: 3 for the header, 88890 digits and 20000 line ends of two
// bytes. A piece lost or repeated when a buffer is flushed would show in the comparison.
TEST(WriteRowsTest, ManyRowsPassTheBufferIntact) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::string expected = "n\r\n";
  for (int i = 0; i < 20000; ++i) {
    rows.push_back({std::to_string(i)});
    expected += std::to_string(i) + "\r\n";
  }
  FakeCursor cursor({"n"}, std::move(rows));
  std::ostringstream out;
  EXPECT_EQ(WriteRows(cursor, ExportFormat::kCsv, out), 20000);
  EXPECT_EQ(out.str(), expected);
}

TEST(WriteRowsTest, Errors) {
  // JSON keys must differ; names differing only in ASCII case are the same column name.
  FakeCursor twice({"Name", "NAME"}, {{"a", "b"}});
  std::ostringstream out;
  EXPECT_THROW(WriteRows(twice, ExportFormat::kJsonLines, out), ConversionError);

  // The byte 0xff cannot occur in UTF-8, so this value has no JSON string form.
  FakeCursor bad_utf8({"t"}, {{std::string("\xff")}});
  try {
    WriteRows(bad_utf8, ExportFormat::kJsonLines, out);
    FAIL() << "invalid UTF-8 was written";
  } catch (const ConversionError& e) {
    // Rows are counted from 1 in the message, so the fault in the first row is "row 1".
    EXPECT_NE(std::string(e.what()).find("row 1"), std::string::npos) << e.what();
  }

  FakeCursor fine({"t"}, {{"x"}});
  std::ostringstream closed;
  // With badbit set each write to the stream fails, and WriteRows must throw instead of returning
  // a row count.
  closed.setstate(std::ios::badbit);
  EXPECT_THROW(WriteRows(fine, ExportFormat::kCsv, closed), ConversionError);
}

}  // namespace
}  // namespace ktvcat::cli
