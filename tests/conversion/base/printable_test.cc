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

// Only the bytes that are not UTF-8 change, written as PrintableText writes
// them; controls stay for the format (JSON) to escape in its own way.
TEST(Utf8WithBadBytesEscapedTest, OnlyBytesThatAreNotUtf8AreWrittenOut) {
  const std::pair<std::string, std::string> cases[] = {
      {"OK_Song", "OK_Song"},
      {"歌曲 D:\\songs", "歌曲 D:\\songs"},
      {"a\nb\x1b[2J\x7f", "a\nb\x1b[2J\x7f"},
      {std::string("nul\0end", 7), std::string("nul\0end", 7)},
      {"\xc2\x9b", "\xc2\x9b"},
      {"bad \xff\xfe.mdb", "bad \\xff\\xfe.mdb"},
      {"cut \xe6\xad", "cut \\xe6\\xad"},
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"emoji \xf0\x9f\x8e\xa4", "emoji \xf0\x9f\x8e\xa4"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(Utf8WithBadBytesEscaped(text), escaped);
    EXPECT_EQ(Utf8WithBadBytesEscaped(escaped), escaped) << "escaping twice changes more";
    // The bytes that are not UTF-8 read the same in both escapings.
    EXPECT_EQ(PrintableText(Utf8WithBadBytesEscaped(text)), PrintableText(text));
  }
}

}  // namespace
}  // namespace ktvcat
