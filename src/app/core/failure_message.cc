/*
 * Builds the failure box's text in two parts: FailureSentence picks a fixed sentence by kind, and
 * FailureMessage puts the prefixed, wrapped detail on the next line. WrapText makes one pass over
 * the bytes with a single counter, so it needs no decoding of the UTF-8 beyond telling
 * continuation bytes apart.
 */
#include "app/core/failure_message.h"

#include "app/core/window_texts.h"

namespace ktvcat::app::core {
namespace {

// True for the bytes that continue a UTF-8 sequence (10xxxxxx).
bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

std::string FailureSentence(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kSourceUnreadable:
      return "找不到mdb文件，或者无法读取它。请检查mdb文件的路径和访问权限。";
    case ErrorKind::kNotAccessFile:
      return "mdb文件不是Access数据库，请选择歌库的mdb文件。";
    case ErrorKind::kPasswordProtected:
      return "mdb文件设置了密码或已加密，请先在Access中撤销数据库密码。";
    case ErrorKind::kMissingTableOrColumn:
      return "mdb文件中缺少需要的表或字段，它可能不是歌库文件。";
    case ErrorKind::kDuplicateSongCode:
      return "mdb文件中有重复的歌曲编号，请先改正重复的编号。";
    case ErrorKind::kDuplicateCode:
      return "mdb文件的语种、歌星类别或歌曲类别表中有重复的编号，请先改正下面指出的重复编号。";
    case ErrorKind::kUnusableColumnType:
      return "mdb文件中有字段的数据类型不对（例如s_ifused应为数字而不是文本），"
             "请在Access中改正下面指出的字段类型。";
    case ErrorKind::kUnreadableValue:
      return "mdb文件中有无法读取的值，请在Access中改正下面指出的行。";
    case ErrorKind::kSourceDamaged:
      return "mdb文件已损坏，请先用Access的“压缩和修复数据库”修复它再试。";
    case ErrorKind::kSourceFileDamaged:
      return "mdb文件不完整或已损坏（例如复制时被中断），请重新复制mdb文件，"
             "或者先用Access的“压缩和修复数据库”修复它再试。";
    case ErrorKind::kTargetFolderNotWritable:
      return "无法在SQLite文件所在的文件夹中写入，请换一个文件夹。";
    case ErrorKind::kTargetNotReplaceable:
      return "无法替换原有的SQLite文件，请关闭使用它的程序再试，或者换一个文件。";
    case ErrorKind::kDiskFull:
      return "磁盘空间不足，请腾出空间后再试。原有的SQLite文件保持不变。";
    case ErrorKind::kSourceChanged:
      return "转换过程中mdb文件被其他程序修改了，请等它不再变化后再试。";
    case ErrorKind::kCancelled:
      return "转换已取消，原有的SQLite文件保持不变。";
    case ErrorKind::kOther:
      // Leaves the switch for the general sentence below, which a value outside the enumerators
      // would reach too.
      break;
  }
  return "转换时出现了意外的错误，原有的SQLite文件保持不变。原因见下面的说明。";
}

std::string WrapText(std::string_view text, int width) {
  std::string wrapped;
  wrapped.reserve(text.size() + text.size() / 8);
  int run = 0;  // characters since the last space or line break
  for (const char byte : text) {
    if (byte == ' ' || byte == '\n') {
      run = 0;
    } else if (IsContinuationByte(byte)) {
      // The rest of a character already counted.
    } else if (run == width) {
      // The break waits for the character that exceeds the width, so a word of exactly `width`
      // characters gets none. With width 3, "abcdef" becomes "abc\ndef": at 'd' run is 3, and it
      // restarts at 1 because 'd' opens the new piece.
      wrapped += '\n';
      run = 1;
    } else {
      ++run;
    }
    wrapped += byte;
  }
  return wrapped;
}

std::string FailureMessage(ErrorKind kind, std::string_view detail) {
  // The prefix joins the detail before wrapping, so its characters count towards the run of the
  // detail's first word.
  std::string text = kFailurePrefix;
  text.append(detail);
  return FailureSentence(kind) + '\n' + WrapText(text);
}

}  // namespace ktvcat::app::core
