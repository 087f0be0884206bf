#include "conversion/base/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace ktvcat {
namespace {

TEST(PrintableTextTest, ControlCharactersAreWrittenOutAndTheRestIsKept) {
  const std::pair<std::string, std::string> cases[] = {
      {"OK_Song", "OK_Song"},
      {"歌曲 D:\\songs", "歌曲 D:\\songs"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b"
       "31m",
       "\\u009b31m"},            // the one-character CSI of C1
      {"\xc2\xa0", "\xc2\xa0"},  // no-break space: printable
      {"bad \xff\xfe", "bad \\xff\\xfe"},
      {"cut \xe6\xad", "cut \\xe6\\xad"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"emoji \xf0\x9f\x8e\xa4", "emoji \xf0\x9f\x8e\xa4"},
  };
  for (const auto& [text, printable] : cases) {
    EXPECT_EQ(PrintableText(text), printable);
    EXPECT_EQ(PrintableText(printable), printable) << "escaping twice changes more";
  }
}

}  // namespace
}  // namespace ktvcat
