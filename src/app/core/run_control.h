// What the window decides about a run, toolkit-free: the run's state and what
// each state enables, whether Start may run and with what, the end of a run
// (caption and failure box), and the question asked when the window is
// closed during a run. The view (Qt on Linux, Win32 on Windows) owns the
// controls, the run's thread and its progress channel, reads the tick and the
// user's decimal separator from its platform, shows what RunControl returns
// and reports back what happened. One RunControl per window; UI thread only.
//
// A view's Start click:
//   decision = control.Start(tick, target_text, source_text, checks)
//   kIgnored: nothing; kRefused: show decision.refusal in a box with Start
//   disabled (State() is kRunning meanwhile), then control.RefusalShown();
//   kRun: run the job on a thread with decision.options, adding the progress
//   channel and cancel flag of that thread.
// Each progress message: the memo's text becomes ProgressLine(message)
// (progress_text.h). The run's end, once, after the last message:
//   end = control.End(tick, succeeded, kind, error, decimal_separator)
//   caption := end.caption; enable as State() says; box end.failure_message.
// Closing: control.Close(job_running) says whether to ask kCloseQuestion
// first; control.CloseAnswered(yes) whether to close; closing during a run
// cancels the job and waits for it (the view's thread) before the window goes.

#ifndef KTVCAT_APP_CORE_RUN_CONTROL_H_
#define KTVCAT_APP_CORE_RUN_CONTROL_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "conversion/base/error.h"
#include "conversion/job/run_conversion.h"

namespace ktvcat::app::core {

// The pause after each song row of a run started in the window: the window
// copies at a measured pace (`ktvcat convert` at full speed).
inline constexpr std::chrono::milliseconds kSongRowPause{1};

enum class RunState {
  kIdle,     // no run yet: caption kCaption, memo kInitialMemo
  kRunning,  // from Start until the run's end is reported (or a refusal shown)
  kClosing,  // the window is going: a run still under way is being cancelled
  kDone,     // the last run succeeded; its time is in the caption
  kFailed,   // the last run failed; its time is in the caption, its reason in a box
};

// Which controls take input in a state. The memo always does.
struct EnabledControls {
  bool start = false;
  bool path_fields = false;     // edtSQLite and edtMdb
  bool browse_buttons = false;  // both 打开 buttons
};

// Start only when no run is under way; the fields and browse buttons stay
// usable during a run (a path changed then affects the next run); nothing
// while the window is closing.
EnabledControls EnabledIn(RunState state);

// What Start looks at before a run; each takes the path as the file system
// spells it. Views and tests may replace any of them.
struct StartChecks {
  // Refuse paths that only make sense on Windows (windows_path.h): on every
  // platform but Windows.
  bool refuse_windows_paths = true;
  // A file (not a directory) is there; a symbolic link counts when its target exists.
  std::function<bool(const std::string& path)> file_exists;
  // An existing target file may be replaced by a run (TargetProblem).
  std::function<bool(const std::string& target_path)> target_can_be_replaced;
  // The target's folder lets this user create and rename files, which a run
  // needs (TargetProblem's kTargetFolderNotWritable otherwise). Asked only
  // for an existing target that cannot be replaced, to tell a folder that
  // cannot be written from a locked file; when left empty, the file is taken
  // for locked.
  std::function<bool(const std::string& target_path)> target_folder_is_writable;
  // Another run (this window's or another program's) writes the target now.
  std::function<bool(const std::string& target_path)> target_is_locked;
  // An existing target file is an SQLite database (or empty), which a run may replace.
  std::function<bool(const std::string& target_path)> target_is_catalogue;
};

// The checks of the conversion library, on this machine's file system.
StartChecks DefaultStartChecks();

struct StartDecision {
  enum class Kind { kIgnored, kRefused, kRun };
  Kind kind = Kind::kIgnored;
  // kRefused: the message box's text (UTF-8).
  std::string refusal;
  // kRun: the job's paths and pace; the view adds its progress channel and
  // cancel flag.
  ConversionOptions options;
};

// The end of a run as the window shows it.
struct RunEnd {
  // The caption (UTF-8); empty: the caption stays (the window is closing).
  std::string caption;
  // The failure box's text (UTF-8); empty: no box.
  std::string failure_message;
};

struct CloseDecision {
  bool ask = false;      // ask `question` (Yes/No) first, then CloseAnswered()
  std::string question;  // kCloseQuestion when asked
};

class RunControl {
 public:
  RunState State() const { return state_; }
  EnabledControls Enabled() const { return EnabledIn(state_); }

  // Start was pressed at `tick` with the fields' texts (UTF-8, as the file
  // system spells them). Ignored while a run is under way or the window
  // closes. Otherwise the tick is kept for the caption and the state is
  // kRunning; then, in this order: a Windows-only target or source path (when
  // `checks` refuse them) is refused with WindowsPathRefusal; an existing
  // target in a folder that cannot be written with kFolderNotWritableMessage;
  // another existing target that cannot be replaced, or a target another run
  // writes, with kLockedMessage; an existing target that is not an SQLite database (nor
  // empty) with kNotACatalogueMessage; each check is asked only as far as
  // needed. Otherwise the run goes ahead with the two paths and kSongRowPause.
  StartDecision Start(uint32_t tick, const std::string& target_text, const std::string& source_text,
                      const StartChecks& checks);

  // The refusal of the last Start has been shown: back to the state before it.
  void RefusalShown();

  // The run's job has ended at `tick` and its last message has been shown:
  // kDone with "转换完成使用%fs", or kFailed with "转换失败使用%fs" and the
  // failure box's text for `error_kind` and `error` (made printable), the
  // seconds since Start's tick with the user's `decimal_separator`. While
  // the window closes, nothing is shown and the state stays.
  RunEnd End(uint32_t tick, bool succeeded, ErrorKind error_kind, std::string_view error,
             std::string_view decimal_separator);

  // The user asks to close the window. While a run is under way and its job
  // still runs (`job_running`: not merely its last messages waiting to be
  // shown), the question is asked first; otherwise the window closes
  // (kClosing).
  CloseDecision Close(bool job_running);
  // The answer to the close question: Yes closes (kClosing, the view cancels
  // the job and waits for it); No keeps the window and the run (or the state
  // the run ended in while the question was up). Returns whether to close.
  bool CloseAnswered(bool yes);

 private:
  RunState state_ = RunState::kIdle;
  RunState before_start_ = RunState::kIdle;  // restored after a refusal
  // Tick of the latest Start; read when its run ends.
  uint32_t StartTick = 0;
};

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_RUN_CONTROL_H_
