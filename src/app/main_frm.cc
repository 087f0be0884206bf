/*
 * Builds the window and runs one conversion at a time as a background task. A click on Start
 * checks the fields, copies both paths into a task body and hands it to the monitor, whose
 * callbacks fill the memo and finally set the caption and enable Start again. StartTick carries
 * the time of the click to the end handler. The conversion, the target checks, the message boxes
 * and the clock are reached through services_, so a caller can substitute them. Closing the window
 * and destroying it both cancel the task.
 */
#include "app/main_frm.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStringList>
#include <utility>

#include "app/elapsed_time.h"
#include "app/failure_message.h"
#include "app/windows_path.h"
#include "conversion/base/printable.h"
#include "conversion/platform/file_system.h"
#include "conversion/target/target_file.h"
#include "conversion/target/target_lock.h"
#include "conversion/target/target_problem.h"

namespace ktvcat::app {
namespace {

// The designed font: Tahoma at 11 px; where Tahoma is missing, a face that
// has the Chinese texts of the window.
QFont DesignedFont() {
  QFont font(QStringList{QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Micro Hei"),
                         QStringLiteral("Noto Sans CJK SC")});
  // Pixels, not points: the controls sit in fixed pixel rectangles, so the text must not grow with
  // the screen's DPI.
  font.setPixelSize(11);
  return font;
}

// A file (not a directory) is at `path`; a symbolic link counts when its target exists.
bool FileExistsAt(const std::string& path) {
  platform::FileStatus info;
  // StatusOf converts to true on failure, so info.type is read only after a successful call. An
  // empty path counts as no file without asking the file system.
  return !path.empty() && !platform::StatusOf(path, platform::Links::kFollow, &info) &&
         info.type != platform::FileType::kFolder;
}

// The path as the file system spells it.
std::string FileSystemPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

}  // namespace

FormServices DefaultFormServices() {
  FormServices services;
  services.run_conversion = RunConversion;
  // TargetProblem describes what stands in the way; an empty text means that nothing does.
  services.target_can_be_replaced = [](const std::string& target_path) {
    return TargetProblem(target_path).empty();
  };
  services.target_is_locked = TargetIsLocked;
  services.target_is_catalogue = [](const std::string& path) {
    return IsSqliteDatabaseOrEmpty(path);
  };
  services.show_message = [](QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
  };
  // Only Yes counts as consent. No is the default button, so pressing Enter by habit does not
  // confirm.
  services.ask_yes_no = [](QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, QGuiApplication::applicationDisplayName(), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  services.tick_count = GetTickCount32;
  return services;
}

// The widgets get this window as their parent, so Qt deletes them with it and no explicit delete
// is needed.
TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      btnStart(new QPushButton(QStringLiteral("开始"), this)),
      OmniEventMonitor1(new TaskMonitor(this)),
      mmLog(new QPlainTextEdit(QStringLiteral("Memo1"), this)),
      Label1(new QLabel(QStringLiteral("SQLite文件："), this)),
      edtSQLite(new QLineEdit(QStringLiteral("r:\\song.db"), this)),
      SpeedButton1(new QToolButton(this)),
      OpenDialog1(new QFileDialog(this)),
      Label2(new QLabel(QStringLiteral("mdb文件："), this)),
      edtMdb(new QLineEdit(QStringLiteral("e:\\Ok\\Song.mdb"), this)),
      SpeedButton2(new QToolButton(this)),
      services_(std::move(services)),
      layout_(QSize(kClientWidth, kClientHeight)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(kCaption));
  setFont(DesignedFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  btnStart->setObjectName(QStringLiteral("btnStart"));
  OmniEventMonitor1->setObjectName(QStringLiteral("OmniEventMonitor1"));
  mmLog->setObjectName(QStringLiteral("mmLog"));
  Label1->setObjectName(QStringLiteral("Label1"));
  edtSQLite->setObjectName(QStringLiteral("edtSQLite"));
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  Label2->setObjectName(QStringLiteral("Label2"));
  edtMdb->setObjectName(QStringLiteral("edtMdb"));
  SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));

  // The memo: no wrapping, no scroll bars, editable, Tab moves on.
  mmLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mmLog->setReadOnly(false);
  mmLog->setTabChangesFocus(true);

  for (QToolButton* button : {SpeedButton1, SpeedButton2}) {
    button->setText(QStringLiteral("打开"));
    // Clicking a browse button leaves the keyboard focus where it was, and Tab skips both buttons,
    // which is why the tab order below omits them.
    button->setFocusPolicy(Qt::NoFocus);
  }

  // One dialog for both fields; a name may be typed that does not exist yet.
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

  // The rectangles belong to the designed client size that layout_ was constructed with. Start is
  // anchored to the top and right and the memo to all sides, so they follow the window's edges;
  // resizeEvent applies this.
  layout_.Place(Label1, QRect(12, 8, 67, 13));
  layout_.Place(edtSQLite, QRect(81, 5, 224, 21));
  layout_.Place(SpeedButton1, QRect(311, 4, 31, 22));
  layout_.Place(Label2, QRect(12, 35, 56, 13));
  layout_.Place(edtMdb, QRect(81, 32, 224, 21));
  layout_.Place(SpeedButton2, QRect(311, 31, 31, 22));
  layout_.Place(btnStart, QRect(362, 5, 75, 25), kAnchorTop | kAnchorRight);
  layout_.Place(mmLog, QRect(-1, 64, 452, 271), kAnchorAll);
  resize(kClientWidth, kClientHeight);

  // Tab order: btnStart, mmLog, edtSQLite, edtMdb; Start has the focus first.
  setTabOrder(btnStart, mmLog);
  setTabOrder(mmLog, edtSQLite);
  setTabOrder(edtSQLite, edtMdb);
  btnStart->setFocus();

  connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  // Both callbacks hold a bare `this`, so they may run only while the window exists; the
  // destructor drops the task for that reason.
  OmniEventMonitor1->OnTaskMessage = [this](const BackgroundTask& task,
                                            const ProgressMessage& msg) {
    OmniEventMonitor1TaskMessage(task, msg);
  };
  OmniEventMonitor1->OnTaskTerminated = [this](const BackgroundTask& task) {
    OmniEventMonitor1TaskTerminated(task);
  };
}

// This body runs before the members are destroyed and before QWidget deletes the children, so the
// monitor can still be used here.
TForm1::~TForm1() {
  // The task must not report to a window that is half gone.
  OmniEventMonitor1->CancelAndDrop();
}

void TForm1::btnStartClick() {
  if (OmniEventMonitor1->HasTask()) return;  // one run at a time
  // Taken before the checks, so their time is part of the elapsed time shown at the end.
  StartTick = services_.tick_count();
  // Each refusal below has to enable the button again before it returns, or Start would stay dead.
  // Once a task is launched, OmniEventMonitor1TaskTerminated does it.
  btnStart->setEnabled(false);

  // A Windows path (the fields' initial texts) would create a file named
  // "r:\song.db" here: refuse it before anything is touched.
  for (const auto& [label, field] : {std::pair{QStringLiteral("SQLite文件"), edtSQLite},
                                     std::pair{QStringLiteral("mdb文件"), edtMdb}}) {
    // The target is checked first and the first hit ends the click, so with both initial texts in
    // place only the target's refusal appears.
    if (IsWindowsOnlyPath(field->text())) {
      services_.show_message(this, WindowsPathRefusal(label, field->text()));
      btnStart->setEnabled(true);
      return;
    }
  }

  const std::string target = FileSystemPath(edtSQLite->text());
  const std::string source = FileSystemPath(edtMdb->text());
  const bool exists = FileExistsAt(target);
  const char* refusal = nullptr;
  // The lock is asked about even when no file exists yet, while the other two checks need an
  // existing file. The catalogue check comes last: a file that is replaceable and unlocked but not
  // a database gets kNotACatalogueMessage, and a missing, unlocked target passes.
  if ((exists && !services_.target_can_be_replaced(target)) || services_.target_is_locked(target)) {
    refusal = kLockedMessage;
  } else if (exists && !services_.target_is_catalogue(target)) {
    refusal = kNotACatalogueMessage;
  }
  if (refusal != nullptr) {
    services_.show_message(this, QString::fromUtf8(refusal));
    btnStart->setEnabled(true);
    return;
  }

  // Everything the task needs is captured by value, so it never touches the widgets and later
  // edits of the fields do not affect a run under way. The progress and cancel pointers refer to
  // the task's own context and are used during this call.
  TaskBody body = [run = services_.run_conversion, target, source](TaskContext& context) {
    ConversionOptions options;
    options.target_path = target;
    options.source_path = source;
    options.song_row_pause = kSongRowPause;
    options.progress = &context.channel;
    options.cancel = &context.cancel;
    run(options);
  };
  OmniEventMonitor1->Monitor(CreateTask(std::move(body), kTaskName)).Run();
}

void TForm1::SpeedButton1Click() { BrowseInto(edtSQLite); }

void TForm1::SpeedButton2Click() { BrowseInto(edtMdb); }

// Cancelling the dialog or choosing nothing leaves the field's text as it was.
void TForm1::BrowseInto(QLineEdit* field) {
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenDialog1->selectedFiles();
  if (chosen.isEmpty()) return;
  field->setText(chosen.first());
}

void TForm1::OmniEventMonitor1TaskMessage(const BackgroundTask& /*task*/,
                                          const ProgressMessage& msg) {
  // setPlainText replaces the whole memo, so it shows just the latest message, and anything typed
  // there is lost. Id 3 with the text "abc" shows as "3", a tab and "abc".
  mmLog->setPlainText(QString::number(msg.id) + QLatin1Char('\t') +
                      QString::fromUtf8(msg.text.data(), static_cast<qsizetype>(msg.text.size())));
}

void TForm1::OmniEventMonitor1TaskTerminated(const BackgroundTask& task) {
  // The clock is read first, so that neither the formatting nor the time a failure box stays open
  // is counted.
  const uint32_t elapsed_ms = ElapsedMilliseconds(StartTick, services_.tick_count());
  const TaskOutcome& outcome = task.Outcome();
  const char* pattern = outcome.succeeded ? kDoneCaption : kFailedCaption;
  // The caption and the button are updated before the failure box, because the default
  // show_message blocks until it is dismissed. QuitAfterRun in main.cc also relies on this title
  // change, matching the part of the pattern before "%".
  setWindowTitle(FormatElapsedCaption(QString::fromUtf8(pattern), elapsed_ms, QLocale::system()));
  btnStart->setEnabled(true);
  if (!outcome.succeeded) {
    // The raw error goes through PrintableText before it is put into the message box.
    services_.show_message(this, FailureMessage(outcome.error_kind, PrintableText(outcome.error)));
  }
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The event carries the new client size, from which the layout repositions the placed controls.
  layout_.Apply(event->size());
}

// Answering No ignores the event, so the window stays open and the run continues. Otherwise
// CancelAndDrop is called even if no run was ever started, and the destructor calls it again, so
// it has to cope with having no task.
void TForm1::closeEvent(QCloseEvent* event) {
  // Asked only while the run goes on: a run that has ended (its last
  // messages perhaps not yet shown) has nothing left to lose.
  if (OmniEventMonitor1->TaskRunning() &&
      !services_.ask_yes_no(this, QString::fromUtf8(kCloseQuestion))) {
    event->ignore();
    return;
  }
  // The run may have ended while the question was up; then there is nothing to stop.
  OmniEventMonitor1->CancelAndDrop();
  event->accept();
}

}  // namespace ktvcat::app
