// Tests of the failure box's text: every kind has its own Chinese sentence,
// the technical detail follows "转换失败：" with its long words broken.

#include "app/core/failure_message.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace ktvcat::app::core {
namespace {

constexpr ErrorKind kEveryKind[] = {
    ErrorKind::kOther,
    ErrorKind::kSourceUnreadable,
    ErrorKind::kNotAccessFile,
    ErrorKind::kPasswordProtected,
    ErrorKind::kMissingTableOrColumn,
    ErrorKind::kDuplicateSongCode,
    ErrorKind::kTargetFolderNotWritable,
    ErrorKind::kTargetNotReplaceable,
    ErrorKind::kDiskFull,
    ErrorKind::kSourceChanged,
    ErrorKind::kCancelled,
    ErrorKind::kDuplicateCode,
    ErrorKind::kUnusableColumnType,
    ErrorKind::kUnreadableValue,
    ErrorKind::kSourceDamaged,
    ErrorKind::kSourceFileDamaged,
};

// True when `text` (UTF-8) holds a CJK unified ideograph (U+4E00 to U+9FFF):
// three bytes, the first E4 to E9.
bool HoldsAnIdeograph(const std::string& text) {
  for (const char byte : text) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0xE4 && value <= 0xE9) return true;
  }
  return false;
}

TEST(FailureMessageTest, EveryKindHasItsOwnChineseSentence) {
  std::set<std::string> seen;
  const std::regex english("\\b(cannot|the|is)\\b");
  for (ErrorKind kind : kEveryKind) {
    const std::string sentence = FailureSentence(kind);
    EXPECT_FALSE(sentence.empty()) << static_cast<int>(kind);
    EXPECT_TRUE(seen.insert(sentence).second) << "shared by two kinds: " << sentence;
    EXPECT_TRUE(HoldsAnIdeograph(sentence)) << sentence;
    EXPECT_FALSE(std::regex_search(sentence, english)) << sentence;
  }
}

TEST(FailureMessageTest, DetailFollowsTheSentenceAfterThePrefix) {
  EXPECT_EQ(FailureMessage(ErrorKind::kDuplicateSongCode,
                           "ok_song, row 5: UNIQUE constraint failed: Ok_Song.S_Code"),
            "mdb文件中有重复的歌曲编号，请先改正重复的编号。\n"
            "转换失败：ok_song, row 5: UNIQUE constraint failed: Ok_Song.S_Code");
  EXPECT_EQ(FailureMessage(ErrorKind::kOther, "歌库 broke"),
            FailureSentence(ErrorKind::kOther) + "\n转换失败：歌库 broke");
  EXPECT_EQ(FailureSentence(ErrorKind::kDiskFull),
            "磁盘空间不足，请腾出空间后再试。原有的SQLite文件保持不变。");
}

TEST(FailureMessageTest, WrapBreaksTheWordsLongerThanTheWidth) {
  struct Case {
    const char* text;
    int width;
    const char* wrapped;
  };
  const Case cases[] = {
      {"short", 10, "short"},
      // Spaces are left to the box's own wrapping.
      {"one two three four five six", 5, "one two three four five six"},
      {"exactly10c", 10, "exactly10c"},
      {"/a/very/long/path/name.mdb end", 10, "/a/very/lo\nng/path/na\nme.mdb end"},
      {"abcdefghij klmnopqrstuvw", 10, "abcdefghij klmnopqrst\nuvw"},
      {"kept\nbreaksbreaks", 6, "kept\nbreaks\nbreaks"},
      {"", 5, ""},
      // Characters, not bytes: a Chinese character is one and is never split.
      {"/歌库/第二十三周/歌库.mdb", 5, "/歌库/第\n二十三周/\n歌库.md\nb"},
      {"转换失败：abc", 5, "转换失败：\nabc"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << c.text;
  }
}

// A long path in the detail comes out whole once the breaks are taken out,
// and no word (what a box cannot wrap) is longer than the width.
TEST(FailureMessageTest, ALongPathIsBrokenIntoLinesOfTheDetailWidth) {
  const std::string path =
      "/home/counter/catalogues/2026/december/venue-number-twelve/backup-before-the-update/"
      "copied-from-the-old-windows-machine-in-the-back-office/spare/歌库.mdb";
  const std::string message =
      FailureMessage(ErrorKind::kUnusableColumnType, "In table \"ok_song\" of \"" + path + "\"");
  std::string joined;
  size_t line_start = 0;
  for (size_t at = 0; at <= message.size(); ++at) {
    if (at < message.size() && message[at] != '\n') continue;
    const std::string line = message.substr(line_start, at - line_start);
    joined += line;
    for (size_t word_start = 0; word_start <= line.size();) {
      size_t word_end = line.find(' ', word_start);
      if (word_end == std::string::npos) word_end = line.size();
      size_t word_characters = 0;
      for (size_t i = word_start; i < word_end; ++i) {
        word_characters += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
      }
      EXPECT_LE(word_characters, static_cast<size_t>(kDetailLineLength)) << line;
      word_start = word_end + 1;
    }
    line_start = at + 1;
  }
  EXPECT_NE(joined.find(path), std::string::npos) << "a broken path is all there";
}

}  // namespace
}  // namespace ktvcat::app::core
