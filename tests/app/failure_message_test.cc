// Tests of the failure box's text: every kind has its own Chinese sentence,
// the technical detail follows "转换失败：" with its long words broken, and
// the box fits a small screen.

#include "app/failure_message.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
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
      "copied-from-the-old-windows-machine-in-the-back-office/spare/Song.mdb";
  const std::string detail =
      "ok_song: Data type mismatch in criteria expression. In table \"ok_song\" of \"" + path +
      "\": column \"s_ifused\" (Text) compared with the number 1";
  for (ErrorKind kind : kEveryKind) {
    const QString text = FailureMessage(kind, detail);
    QString joined = text;
    joined.replace(QLatin1Char('\n'), QString());
    EXPECT_TRUE(joined.contains(QString::fromStdString(path))) << "a broken path is all there";
    // The box wraps at spaces but cannot break a word: each must fit the
    // screen with the box's icon and margins (about 100 pixels).
    QMessageBox box(QMessageBox::Warning, QStringLiteral("ktvcat"), text, QMessageBox::Ok);
    box.adjustSize();
    EXPECT_LT(box.width(), 800) << static_cast<int>(kind);
    const QFontMetrics metrics(box.font());
    for (const QString& line : text.split(QLatin1Char('\n'))) {
      for (const QString& word : line.split(QLatin1Char(' '))) {
        EXPECT_LT(metrics.horizontalAdvance(word), 700) << word.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace ktvcat::app
