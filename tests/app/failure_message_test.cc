// Tests of the failure box's text: every kind has its own Chinese sentence,
// the technical detail follows "转换失败：" wrapped into short lines, and the
// box fits a small screen.

#include "app/failure_message.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QRegularExpression>
#include <set>
#include <string>

namespace ktvcat::app {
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
};

TEST(FailureMessageTest, EveryKindHasItsOwnChineseSentence) {
  std::set<QString> seen;
  for (ErrorKind kind : kEveryKind) {
    const QString sentence = FailureSentence(kind);
    EXPECT_FALSE(sentence.isEmpty()) << static_cast<int>(kind);
    EXPECT_TRUE(seen.insert(sentence).second) << "shared by two kinds: " << sentence.toStdString();
    // Written in Chinese: at least one CJK ideograph, no English words.
    EXPECT_TRUE(sentence.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))));
    EXPECT_FALSE(sentence.contains(QRegularExpression(QStringLiteral("\\b(cannot|the|is)\\b"))));
  }
}

TEST(FailureMessageTest, DetailFollowsTheSentenceAfterThePrefix) {
  EXPECT_EQ(
      FailureMessage(ErrorKind::kDuplicateSongCode,
                     "ok_song, row 5: UNIQUE constraint failed: Ok_Song.S_Code"),
      QString::fromUtf8("mdb文件中有重复的歌曲编号，请先改正重复的编号。\n"
                        "转换失败：ok_song, row 5: UNIQUE constraint failed: Ok_Song.S_Code"));
  EXPECT_EQ(FailureMessage(ErrorKind::kOther, "歌库 broke"),
            FailureSentence(ErrorKind::kOther) + QString::fromUtf8("\n转换失败：歌库 broke"));
}

TEST(FailureMessageTest, WrapBreaksAtSpacesAndInsideLongWords) {
  struct Case {
    const char* text;
    int width;
    const char* wrapped;
  };
  const Case cases[] = {
      {"short", 10, "short"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"exactly 10", 10, "exactly 10"},
      {"/a/very/long/path/name.mdb end", 10, "/a/very/lo\nng/path/na\nme.mdb end"},
      {"kept\nbreaks here", 6, "kept\nbreaks\nhere"},
      {"", 5, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapText(QString::fromUtf8(c.text), c.width), QString::fromUtf8(c.wrapped)) << c.text;
  }
}

// The detail of a Text s_ifused as the job words it, with a long path: the
// box stays narrower than an 800-pixel screen and every word of the detail
// is in it.
TEST(FailureMessageTest, TheBoxOfALongDetailFitsAnEightHundredPixelScreen) {
  const std::string path =
      "/home/counter/catalogues/2026/december/venue-number-twelve/backup-before-the-update/"
      "Song.mdb";
  const std::string detail =
      "ok_song: Data type mismatch in criteria expression. In table \"ok_song\" of \"" + path +
      "\": column \"s_ifused\" (Text) compared with the number 1";
  for (ErrorKind kind : kEveryKind) {
    const QString text = FailureMessage(kind, detail);
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      EXPECT_LE(line.size(), kDetailLineLength + 5) << line.toStdString();
    }
    QString joined = text;
    joined.replace(QLatin1Char('\n'), QString());
    EXPECT_TRUE(joined.contains(QString::fromStdString(path))) << "a broken path is all there";
    QMessageBox box(QMessageBox::Warning, QStringLiteral("ktvcat"), text, QMessageBox::Ok);
    box.adjustSize();
    EXPECT_LT(box.width(), 800) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace ktvcat::app
