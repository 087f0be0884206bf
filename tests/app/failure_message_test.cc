// Tests of the failure box in Qt: it fits a small screen. (The sentences and
// the wrapping: tests/app/core/failure_message_test.cc.)

#include "app/failure_message.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QMessageBox>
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
    ErrorKind::kSourceFileDamaged,
};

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
