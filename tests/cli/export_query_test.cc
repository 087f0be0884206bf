// The select text that `ktvcat export` builds from its arguments.

#include "cli/export_query.h"

#include <gtest/gtest.h>

#include "conversion/base/error.h"

namespace ktvcat::cli {
namespace {

// An empty column list selects *. Column names are trimmed before they go into brackets, so "
// l_name" becomes [l_name], while the blank inside "My Songs" stays.
TEST(BuildExportSelectTest, Texts) {
  struct Case {
    ExportQuery query;
    std::string expected;
  };
  const Case cases[] = {
      {{"OK_Language", {}, "", ""}, "select * from [OK_Language]"},
      {{"OK_Language", {"l_code", " l_name"}, "", ""},
       "select [l_code],[l_name] from [OK_Language]"},
      {{"ok_song", {"S_Code"}, "s_ifused=1", ""},
       "select [S_Code] from [ok_song] where s_ifused=1"},
      {{"ok_song", {}, "", "S_COUNT desc, S_Name"},
       "select * from [ok_song] order by S_COUNT desc, S_Name"},
      {{"ok_song", {"a", "b"}, "a > 1 and b is not null", "b"},
       "select [a],[b] from [ok_song] where a > 1 and b is not null order by b"},
      // Names as Access shows them: blanks, '~' and Chinese need no quoting.
      {{"My Songs", {"歌 名"}, "", ""}, "select [歌 名] from [My Songs]"},
      {{"~TMPCLP12345", {}, "", ""}, "select * from [~TMPCLP12345]"},
      // Blank filters and orderings are left out rather than pasted.
      {{"T", {}, "  ", " "}, "select * from [T]"},
  };
  for (const Case& c : cases) {
    const ExportSelect select = BuildExportSelect(c.query);
    EXPECT_EQ(select.sql, c.expected);
    // npos means the filter was left out, and substr would throw on it. Otherwise the offset is
    // where the user's text begins, 37 in "select [S_Code] from [ok_song] where s_ifused=1".
    if (select.where_offset != std::string::npos) {
      EXPECT_EQ(select.sql.substr(select.where_offset, c.query.where.size()), c.query.where);
    }
    // The ordering ends the statement, so substr takes no length and must match right up to the
    // end.
    if (select.order_by_offset != std::string::npos) {
      EXPECT_EQ(select.sql.substr(select.order_by_offset), c.query.order_by);
    }
  }
}

// Positions count characters from 1 within the option's own text, line breaks included. In the
// wide case ~ is character 10: two wide characters take four columns, seven narrow ones follow,
// and the indent adds two, so 13 blanks precede the caret.
TEST(DescribeFaultInUserTextTest, PointsIntoTheOptionTheFaultIsIn) {
  struct Case {
    ExportQuery query;
    std::string expected;
  };
  const Case cases[] = {
      {{"T", {}, "a = 1 & 2", ""},
       "--where: Unexpected character at character 7:\n  a = 1 & 2\n        ^"},
      // Wide characters take two columns, so the caret stays under the fault.
      {{"T", {}, "歌名 = 'x' ~", ""},
       "--where: Unexpected character at character 10:\n  歌名 = 'x' ~\n             ^"},
      {{"T", {}, "", "a desc, 5"},
       "--order-by: Expected a column name at character 9:\n  a desc, 5\n          ^"},
      // A filter over two lines: the line with the fault.
      {{"T", {}, "a = 1\nor ?", ""},
       "--where: Unexpected character at character 10:\n  or ?\n     ^"},
  };
  for (const Case& c : cases) {
    const ExportSelect select = BuildExportSelect(c.query);
    try {
      ParseSelectStatement(select.sql);
      ADD_FAILURE() << select.sql << " parsed";
    } catch (const StatementError& e) {
      EXPECT_EQ(DescribeFaultInUserText(c.query, select, e), c.expected) << select.sql;
    }
  }
  // A fault outside the user's texts (here in another statement) is not pointed at.
  const ExportQuery query{"T", {}, "a = 1", ""};
  // This statement spells the table T, not [T], so it differs from the text BuildExportSelect
  // gives, where the filter starts at offset 24.
  const StatementError elsewhere("x", "Unexpected character", "select * from T where a = 1", 23);
  EXPECT_EQ(DescribeFaultInUserText(query, BuildExportSelect(query), elsewhere), "");
}

TEST(SplitColumnListTest, Lists) {
  using List = std::vector<std::string>;
  // No text gives no names, which BuildExportSelect turns into *, and not one empty name, which it
  // rejects.
  EXPECT_EQ(SplitColumnList(""), List{});
  EXPECT_EQ(SplitColumnList("a"), List{"a"});
  EXPECT_EQ(SplitColumnList("S_Code,S_NAME"), (List{"S_Code", "S_NAME"}));
  // The split keeps blanks as typed; BuildExportSelect trims them.
  EXPECT_EQ(SplitColumnList("a, b"), (List{"a", " b"}));
  // Empty items stay in the list, so the builder can reject them by their position.
  EXPECT_EQ(SplitColumnList("a,,b"), (List{"a", "", "b"}));
  EXPECT_EQ(SplitColumnList("a,"), (List{"a", ""}));
}

TEST(BuildExportSelectTest, RejectsEmptyNames) {
  EXPECT_THROW(BuildExportSelect({"", {}, "", ""}), ConversionError);
  EXPECT_THROW(BuildExportSelect({" ", {}, "", ""}), ConversionError);
  try {
    BuildExportSelect({"T", {"a", ""}, "", ""});
    FAIL() << "an empty column name was accepted";
  } catch (const ConversionError& e) {
    // Columns are counted from 1, so the empty name at index 1 is column 2.
    EXPECT_STREQ(e.what(), "export: column 2 of --columns is empty");
  }
  // A ] inside the name would close the bracketed name early.
  EXPECT_THROW(BuildExportSelect({"T]", {}, "", ""}), ConversionError);
}

}  // namespace
}  // namespace ktvcat::cli
