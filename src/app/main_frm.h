// The catalogue tool's window (unit mainFrm) in Qt: two path fields with
// browse buttons, the Start button, the progress memo and the end-of-run
// caption.
//
// A view over the window's core (app/core/run_control.h), which decides what
// a click, a progress message, the end of a run and a close mean and what
// the window shows then; the form owns the controls, runs the job on a task
// of its own registered with its event monitor, and shows what the core
// says. Every progress message replaces the memo's text with "<id>\t<text>",
// and the end of the run shows the elapsed seconds in the caption
// ("转换完成使用%fs", or "转换失败使用%fs" with a message box that explains
// the job's error) and enables Start again. A target that is not an SQLite
// database is refused before the run, so that a swapped pair of paths never
// destroys an Access database. Closing the window during a run asks first;
// Yes cancels the job and waits for it. Everything here runs on the UI thread.

#ifndef KTVCAT_APP_MAIN_FRM_H_
#define KTVCAT_APP_MAIN_FRM_H_

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/anchor_layout.h"
#include "app/background_task.h"
#include "app/core/field_path.h"
#include "app/core/run_control.h"
#include "app/core/window_texts.h"
#include "app/task_monitor.h"
#include "conversion/job/progress_channel.h"
#include "conversion/job/run_conversion.h"

class QCloseEvent;
class QResizeEvent;

namespace ktvcat::app {

// What the window uses of the world around it. Tests replace members to drive
// the window without a real job, modal boxes or file permissions.
struct FormServices {
  // The job; runs on the task's thread.
  std::function<ConversionResult(const ConversionOptions&)> run_conversion;
  // Whether an existing target file may be replaced by a run.
  std::function<bool(const std::string& target_path)> target_can_be_replaced;
  // Whether another run (this window's or another program's) writes the target now.
  std::function<bool(const std::string& target_path)> target_is_locked;
  // Whether an existing target file is an SQLite database (or empty), which a run may replace.
  std::function<bool(const std::string& target_path)> target_is_catalogue;
  // A modal message box with `text` and an OK button.
  std::function<void(QWidget* parent, const QString& text)> show_message;
  // A modal Yes/No question; true for Yes.
  std::function<bool(QWidget* parent, const QString& question)> ask_yes_no;
  // The 32-bit millisecond tick.
  std::function<uint32_t()> tick_count;
};

// The real job, the real replace check, QMessageBox and GetTickCount32.
FormServices DefaultFormServices();

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Window texts (UTF-8), exactly as the user sees them (app/core/window_texts.h).
  static constexpr const auto& kCaption = core::kCaption;
  static constexpr const auto& kDoneCaption = core::kDoneCaption;
  static constexpr const auto& kFailedCaption = core::kFailedCaption;
  static constexpr const auto& kLockedMessage = core::kLockedMessage;
  static constexpr const auto& kNotACatalogueMessage = core::kNotACatalogueMessage;
  static constexpr const auto& kFailurePrefix = core::kFailurePrefix;
  static constexpr const auto& kCloseQuestion = core::kCloseQuestion;
  static constexpr const auto& kTaskName = core::kTaskName;
  static constexpr std::chrono::milliseconds kSongRowPause = core::kSongRowPause;
  static constexpr int kClientWidth = 454;
  static constexpr int kClientHeight = 337;

  // Builds the window with its controls at their designed places and texts;
  // not shown yet.
  explicit TForm1(FormServices services = DefaultFormServices(), QWidget* parent = nullptr);
  ~TForm1() override;

  // Put `path` (bytes, as the file system names the file) into the target
  // or the source field: the field shows it readably (core::FieldPath) and
  // a run uses the bytes themselves while the field's text is unchanged.
  void SetTargetPath(const std::string& path);
  void SetSourcePath(const std::string& path);

  // Starts a run with the two path fields as they stand, unless a path is a
  // Windows path, an existing target file cannot be replaced, another run
  // writes it, or it is not an SQLite database (then a message box, and
  // Start is enabled again).
  void btnStartClick();
  // Browse for the target (1) and the source (2) path; a cancelled dialog changes nothing.
  void SpeedButton1Click();
  void SpeedButton2Click();
  // One progress message: the memo's whole text becomes "<id>\t<text>".
  void OmniEventMonitor1TaskMessage(const BackgroundTask& task, const ProgressMessage& msg);
  // The run ended: the elapsed time in the caption, Start enabled, and a
  // message box with the job's error when it failed.
  void OmniEventMonitor1TaskTerminated(const BackgroundTask& task);

  // The components, in the order the window declares them. Owned by the window.
  QPushButton* btnStart;
  TaskMonitor* OmniEventMonitor1;
  QPlainTextEdit* mmLog;
  QLabel* Label1;
  QLineEdit* edtSQLite;
  QToolButton* SpeedButton1;
  QFileDialog* OpenDialog1;
  QLabel* Label2;
  QLineEdit* edtMdb;
  QToolButton* SpeedButton2;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs OpenDialog1 and puts the chosen file's full path into `field`.
  void BrowseInto(QLineEdit* field);
  // Enables the controls as the run's state says.
  void ShowState();

  FormServices services_;
  core::StartChecks start_checks_;  // the services' checks, as the core takes them
  core::RunControl control_;        // the run's state, its start tick, what to show
  core::FieldPath target_path_;     // what SetTargetPath put into edtSQLite
  core::FieldPath source_path_;     // what SetSourcePath put into edtMdb
  AnchorLayout layout_;
};

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_MAIN_FRM_H_
