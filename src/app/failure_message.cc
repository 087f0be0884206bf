#include "app/failure_message.h"

#include "app/main_frm.h"

namespace ktvcat::app {

QString FailureSentence(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kSourceUnreadable:
      return QStringLiteral("找不到mdb文件，或者无法读取它。请检查mdb文件的路径和访问权限。");
    case ErrorKind::kNotAccessFile:
      return QStringLiteral("mdb文件不是Access数据库，请选择歌库的mdb文件。");
    case ErrorKind::kPasswordProtected:
      return QStringLiteral("mdb文件设置了密码或已加密，请先在Access中撤销数据库密码。");
    case ErrorKind::kMissingTableOrColumn:
      return QStringLiteral("mdb文件中缺少需要的表或字段，它可能不是歌库文件。");
    case ErrorKind::kDuplicateSongCode:
      return QStringLiteral("mdb文件中有重复的歌曲编号，请先改正重复的编号。");
    case ErrorKind::kTargetFolderNotWritable:
      return QStringLiteral("无法在SQLite文件所在的文件夹中写入，请换一个文件夹。");
    case ErrorKind::kTargetNotReplaceable:
      return QStringLiteral("无法替换原有的SQLite文件，请关闭使用它的程序再试，或者换一个文件。");
    case ErrorKind::kDiskFull:
      return QStringLiteral("磁盘空间不足，请腾出空间后再试。原有的SQLite文件保持不变。");
    case ErrorKind::kSourceChanged:
      return QStringLiteral("转换过程中mdb文件被其他程序修改了，请等它不再变化后再试。");
    case ErrorKind::kCancelled:
      return QStringLiteral("转换已取消，原有的SQLite文件保持不变。");
    case ErrorKind::kOther:
      break;
  }
  return QString();
}

QString FailureMessage(ErrorKind kind, const std::string& detail) {
  const QString sentence = FailureSentence(kind);
  QString text = QString::fromUtf8(TForm1::kFailurePrefix) +
                 QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()));
  return sentence.isEmpty() ? text : sentence + QLatin1Char('\n') + text;
}

}  // namespace ktvcat::app
