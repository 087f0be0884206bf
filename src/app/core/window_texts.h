// The window's own texts (UTF-8), exactly as the user sees them, shared by
// every view of the window. The window speaks Chinese; only the toolkit's own
// texts (standard buttons, file dialogs) come from the toolkit's translations.

#ifndef KTVCAT_APP_CORE_WINDOW_TEXTS_H_
#define KTVCAT_APP_CORE_WINDOW_TEXTS_H_

namespace ktvcat::app::core {

// The controls and their initial texts.
inline constexpr char kCaption[] = "Form1";  // the window's caption until the first run ends
inline constexpr char kTargetLabel[] = "SQLite文件：";
inline constexpr char kSourceLabel[] = "mdb文件：";
inline constexpr char kBrowseCaption[] = "打开";  // both browse buttons
inline constexpr char kStartCaption[] = "开始";
inline constexpr char kInitialTarget[] = "r:\\song.db";
inline constexpr char kInitialSource[] = "e:\\Ok\\Song.mdb";
inline constexpr char kInitialMemo[] = "Memo1";

// Start's tooltip: why a run in the window takes its time, and where the
// same conversion runs at full speed. Three lines, as tooltips do not wrap.
inline constexpr char kStartToolTip[] =
    "开始转换。窗口按固定的节奏复制：\n"
    "歌曲表和热门歌曲表每复制一行，停顿1毫秒（10万首歌至少需要200秒）。\n"
    "命令行的“ktvcat convert”做同样的转换，不停顿，全速进行。";

// The fields as the refusal of a Windows path names them.
inline constexpr char kTargetFieldName[] = "SQLite文件";
inline constexpr char kSourceFieldName[] = "mdb文件";

// The end of a run: "%f" stands for the elapsed seconds (elapsed_caption.h).
inline constexpr char kDoneCaption[] = "转换完成使用%fs";
inline constexpr char kFailedCaption[] = "转换失败使用%fs";

// Refusals of Start, before any work.
inline constexpr char kLockedMessage[] =
    "SQLite文件被锁定无法重建，请关闭程序再试，或者换一个文件。";
// An existing target in a folder that does not let this user create files:
// the catalogue is built beside it, so it cannot be rebuilt there.
inline constexpr char kFolderNotWritableMessage[] =
    "SQLite文件所在的文件夹不能写入，无法重建SQLite文件，请换一个文件夹。";
inline constexpr char kNotACatalogueMessage[] =
    "目标文件不是SQLite数据库，不能覆盖，请换一个文件。";

// The line before a failed run's technical detail (failure_message.h).
inline constexpr char kFailurePrefix[] = "转换失败：";

// Asked when the window is closed while a run goes on; Yes cancels it.
inline constexpr char kCloseQuestion[] = "转换尚未完成，确定要退出吗？";

// The name of the run's thread.
inline constexpr char kTaskName[] = "HelloWorld";

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_WINDOW_TEXTS_H_
