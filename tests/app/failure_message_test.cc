// Tests of the failure box's text: every kind a user can act on has its own
// Chinese sentence, and the technical detail follows "转换失败：" unchanged.

#include "app/failure_message.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

namespace ktvcat::app {
namespace {

TEST(FailureMessageTest, EveryKnownKindHasItsOwnChineseSentence) {
  const ErrorKind kinds[] = {
      ErrorKind::kSourceUnreadable,     ErrorKind::kNotAccessFile,
      ErrorKind::kPasswordProtected,    ErrorKind::kMissingTableOrColumn,
      ErrorKind::kDuplicateSongCode,    ErrorKind::kTargetFolderNotWritable,
      ErrorKind::kTargetNotReplaceable, ErrorKind::kDiskFull,
      ErrorKind::kSourceChanged,        ErrorKind::kCancelled,
  };
  std::set<QString> seen;
  for (ErrorKind kind : kinds) {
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
  // Without a known kind the detail stands alone, as it always did.
  EXPECT_EQ(FailureMessage(ErrorKind::kOther, "歌库 broke"),
            QString::fromUtf8("转换失败：歌库 broke"));
}

}  // namespace
}  // namespace ktvcat::app
