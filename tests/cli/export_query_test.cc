// The select text that `ktvcat export` builds from its arguments.

#include "cli/export_query.h"

#include <gtest/gtest.h>

#include "conversion/base/error.h"

namespace ktvcat::cli {
namespace {

TEST(BuildExportSelectTest, Texts) {
  struct Case {
    ExportQuery query;
    std::string expected;
  };
  const Case cases[] = {
      {{"OK_Language", {}, "", ""}, "select * from OK_Language"},
      {{"OK_Language", {"l_code", "l_name"}, "", ""}, "select l_code,l_name from OK_Language"},
      {{"ok_song", {"S_Code"}, "s_ifused=1", ""}, "select S_Code from ok_song where s_ifused=1"},
      {{"ok_song", {}, "", "S_COUNT desc, S_Name"},
       "select * from ok_song order by S_COUNT desc, S_Name"},
      {{"ok_song", {"a", "b"}, "a > 1 and b is not null", "b"},
       "select a,b from ok_song where a > 1 and b is not null order by b"},
      // Blank filters and orderings are left out rather than pasted.
      {{"T", {}, "  ", " "}, "select * from T"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildExportSelect(c.query), c.expected);
  }
}

TEST(SplitColumnListTest, Lists) {
  using List = std::vector<std::string>;
  EXPECT_EQ(SplitColumnList(""), List{});
  EXPECT_EQ(SplitColumnList("a"), List{"a"});
  EXPECT_EQ(SplitColumnList("S_Code,S_NAME"), (List{"S_Code", "S_NAME"}));
  EXPECT_EQ(SplitColumnList("a, b"), (List{"a", " b"}));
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
    EXPECT_STREQ(e.what(), "export: column 2 of --columns is empty");
  }
}

}  // namespace
}  // namespace ktvcat::cli
