// A path field keeps the bytes of a name given on the command line: shown
// readably, used exactly while the field is unchanged.

#include "app/core/field_path.h"

#include <gtest/gtest.h>

#include <string>

namespace ktvcat::app::core {
namespace {

TEST(FieldPathTest, ShowsBadBytesEscapedAndRunsWithTheBytesWhileUnchanged) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"/tmp/\xb8\xe8\xbf\xe2.db", "/tmp/\\xb8\\xe8\\xbf\\xe2.db"},  // "歌库" in GBK
      {"/media/歌库 1.mdb", "/media/歌库 1.mdb"},                    // UTF-8 stays as it is
      {"", ""},
  };
  for (const Case& c : cases) {
    const FieldPath path(c.bytes);
    EXPECT_EQ(path.shown(), c.shown);
    EXPECT_EQ(path.BytesFor(c.shown), c.bytes) << c.shown;
    // Once the user changes the text, the text is the path.
    EXPECT_EQ(path.BytesFor(c.shown + "x"), std::nullopt) << c.shown;
  }
  EXPECT_EQ(FieldPath().BytesFor(""), std::nullopt) << "no path given: the text is the path";
}

}  // namespace
}  // namespace ktvcat::app::core
