/*
 * Moves a window's run through the states in state_: Start enters kRunning, End enters kDone or
 * kFailed, and Close or CloseAnswered enters kClosing, which no method leaves. Start judges the
 * paths through the callables in StartChecks and returns a decision for the caller to carry out.
 * After a refusal the caller must call RefusalShown, since state_ is still kRunning and another
 * Start would be ignored. StartTick carries the starting time from Start to End.
 */
#include "app/core/run_control.h"

#include <utility>

#include "app/core/elapsed_caption.h"
#include "app/core/failure_message.h"
#include "app/core/window_texts.h"
#include "app/core/windows_path.h"
#include "conversion/base/printable.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/target/target_file.h"
#include "conversion/target/target_lock.h"
#include "conversion/target/target_problem.h"

namespace ktvcat::app::core {
namespace {

// A file (not a folder) is at `path`; a symbolic link counts when its target exists.
bool FileExistsAt(const std::string& path) {
  platform::FileStatus info;
  return !path.empty() && !platform::StatusOf(path, platform::Links::kFollow, &info) &&
         info.type != platform::FileType::kFolder;
}

StartDecision Refusal(std::string text) {
  StartDecision decision;
  decision.kind = StartDecision::Kind::kRefused;
  decision.refusal = std::move(text);
  return decision;
}

}  // namespace

EnabledControls EnabledIn(RunState state) {
  switch (state) {
    case RunState::kRunning:
      return {.start = false, .path_fields = true, .browse_buttons = true};
    case RunState::kClosing:
      // Value-initialised, so every control is off.
      return {};
    case RunState::kIdle:
    case RunState::kDone:
    case RunState::kFailed:
      break;
  }
  return {.start = true, .path_fields = true, .browse_buttons = true};
}

StartChecks DefaultStartChecks() {
  StartChecks checks;
  checks.refuse_windows_paths = !platform::PathsAreWindowsPaths();
  checks.file_exists = FileExistsAt;
  checks.target_can_be_replaced = [](const std::string& target_path) {
    return TargetProblem(target_path).empty();
  };
  checks.target_folder_is_writable = [](const std::string& target_path) {
    ErrorKind kind = ErrorKind::kOther;
    // A problem of another kind counts as writable here, which lets Start fall through to the
    // locked message instead of blaming the folder.
    return TargetProblem(target_path, &kind).empty() || kind != ErrorKind::kTargetFolderNotWritable;
  };
  checks.target_is_locked = TargetIsLocked;
  checks.target_is_catalogue = [](const std::string& target_path) {
    return IsSqliteDatabaseOrEmpty(target_path);
  };
  return checks;
}

StartDecision RunControl::Start(uint32_t tick, const std::string& target_text,
                                const std::string& source_text, const StartChecks& checks) {
  if (state_ == RunState::kRunning || state_ == RunState::kClosing) return {};
  StartTick = tick;
  // Saved before state_ changes, so that a refusal after an earlier run brings back kDone or
  // kFailed rather than kIdle.
  before_start_ = state_;
  state_ = RunState::kRunning;

  // A Windows path (the fields' initial texts) would create a file named
  // "r:\song.db" here: refuse it before anything is touched.
  if (checks.refuse_windows_paths) {
    // The target comes first, so when both fields hold Windows paths the refusal names the target.
    for (const auto& [name, text] :
         {std::pair{kTargetFieldName, &target_text}, std::pair{kSourceFieldName, &source_text}}) {
      if (IsWindowsOnlyPath(*text)) return Refusal(WindowsPathRefusal(name, *text));
    }
  }

  const bool exists = checks.file_exists(target_text);
  if (exists && !checks.target_can_be_replaced(target_text)) {
    if (checks.target_folder_is_writable && !checks.target_folder_is_writable(target_text)) {
      return Refusal(kFolderNotWritableMessage);
    }
    return Refusal(kLockedMessage);
  }
  // Asked even when no target file exists yet, unlike the checks that depend on `exists`.
  if (checks.target_is_locked(target_text)) return Refusal(kLockedMessage);
  if (exists && !checks.target_is_catalogue(target_text)) return Refusal(kNotACatalogueMessage);

  StartDecision decision;
  decision.kind = StartDecision::Kind::kRun;
  decision.options.target_path = target_text;
  decision.options.source_path = source_text;
  decision.options.song_row_pause = kSongRowPause;
  return decision;
}

void RunControl::RefusalShown() {
  // The window may have been closed while the refusal was up; kClosing must then stand, so only
  // kRunning is undone.
  if (state_ == RunState::kRunning) state_ = before_start_;
}

RunEnd RunControl::End(uint32_t tick, bool succeeded, ErrorKind error_kind, std::string_view error,
                       std::string_view decimal_separator) {
  if (state_ == RunState::kClosing) return {};
  state_ = succeeded ? RunState::kDone : RunState::kFailed;
  RunEnd end;
  // The subtraction survives a wrap of the tick: a start of 4294967000 and an end of 704 give 296
  // + 704 = 1000 ms, shown as 1.00 with "." as the separator.
  end.caption = FormatElapsedCaption(succeeded ? kDoneCaption : kFailedCaption,
                                     ElapsedMilliseconds(StartTick, tick), decimal_separator);
  if (!succeeded) end.failure_message = FailureMessage(error_kind, PrintableText(error));
  return end;
}

CloseDecision RunControl::Close(bool job_running) {
  // A run whose job has ended (its last messages perhaps not yet shown) has
  // nothing left to lose.
  if (state_ == RunState::kRunning && job_running) return {.ask = true, .question = kCloseQuestion};
  // Also reached when kRunning only covers a refusal box or a job that has ended, because
  // job_running is then false.
  state_ = RunState::kClosing;
  return {};
}

bool RunControl::CloseAnswered(bool yes) {
  if (yes) state_ = RunState::kClosing;
  return yes;
}

}  // namespace ktvcat::app::core
