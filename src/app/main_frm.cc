#include "app/main_frm.h"

#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QLocale>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStringList>
#include <optional>
#include <string>
#include <utility>

#include "app/core/progress_text.h"
#include "app/elapsed_time.h"

namespace ktvcat::app {
namespace {

// The designed font: Tahoma at 11 px; where Tahoma is missing, a face that
// has the Chinese texts of the window.
QFont DesignedFont() {
  QFont font(QStringList{QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Micro Hei"),
                         QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(11);
  return font;
}

// The path as the file system spells it.
std::string FileSystemPath(const QString& text) { return QFile::encodeName(text).toStdString(); }

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The path in `field`: the bytes `given` put there while its text is
// unchanged, the text otherwise.
std::string PathOf(const QLineEdit& field, const core::FieldPath& given) {
  const QString text = field.text();
  if (std::optional<std::string> bytes = given.BytesFor(text.toStdString())) return *bytes;
  return FileSystemPath(text);
}

}  // namespace

FormServices DefaultFormServices() {
  const core::StartChecks checks = core::DefaultStartChecks();
  FormServices services;
  services.run_conversion = RunConversion;
  services.target_can_be_replaced = checks.target_can_be_replaced;
  services.target_is_locked = checks.target_is_locked;
  services.target_is_catalogue = checks.target_is_catalogue;
  services.show_message = [](QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok);
  };
  services.ask_yes_no = [](QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, QGuiApplication::applicationDisplayName(), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  services.tick_count = GetTickCount32;
  return services;
}

TForm1::TForm1(FormServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      btnStart(new QPushButton(Text(core::kStartCaption), this)),
      OmniEventMonitor1(new TaskMonitor(this)),
      mmLog(new QPlainTextEdit(Text(core::kInitialMemo), this)),
      Label1(new QLabel(Text(core::kTargetLabel), this)),
      edtSQLite(new QLineEdit(Text(core::kInitialTarget), this)),
      SpeedButton1(new QToolButton(this)),
      OpenDialog1(new QFileDialog(this)),
      Label2(new QLabel(Text(core::kSourceLabel), this)),
      edtMdb(new QLineEdit(Text(core::kInitialSource), this)),
      SpeedButton2(new QToolButton(this)),
      services_(std::move(services)),
      start_checks_(core::DefaultStartChecks()),
      layout_(QSize(kClientWidth, kClientHeight)) {
  start_checks_.target_can_be_replaced = services_.target_can_be_replaced;
  start_checks_.target_is_locked = services_.target_is_locked;
  start_checks_.target_is_catalogue = services_.target_is_catalogue;

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(Text(core::kCaption));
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
    button->setText(Text(core::kBrowseCaption));
    button->setFocusPolicy(Qt::NoFocus);
  }

  // One dialog for both fields; a name may be typed that does not exist yet.
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);

  layout_.Place(Label1, QRect(12, 8, 67, 13));
  layout_.Place(edtSQLite, QRect(81, 5, 224, 21));
  layout_.Place(SpeedButton1, QRect(311, 4, 31, 22));
  layout_.Place(Label2, QRect(12, 35, 56, 13));
  layout_.Place(edtMdb, QRect(81, 32, 224, 21));
  layout_.Place(SpeedButton2, QRect(311, 31, 31, 22));
  layout_.Place(btnStart, QRect(362, 5, 75, 25), kAnchorTop | kAnchorRight);
  layout_.Place(mmLog, QRect(-1, 64, 452, 271), kAnchorAll);
  resize(kClientWidth, kClientHeight);

  btnStart->setToolTip(Text(core::kStartToolTip));

  // Tab order: btnStart, mmLog, edtSQLite, edtMdb; Start has the focus first.
  setTabOrder(btnStart, mmLog);
  setTabOrder(mmLog, edtSQLite);
  setTabOrder(edtSQLite, edtMdb);
  btnStart->setFocus();

  connect(btnStart, &QPushButton::clicked, this, &TForm1::btnStartClick);
  connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  OmniEventMonitor1->OnTaskMessage = [this](const BackgroundTask& task,
                                            const ProgressMessage& msg) {
    OmniEventMonitor1TaskMessage(task, msg);
  };
  OmniEventMonitor1->OnTaskTerminated = [this](const BackgroundTask& task) {
    OmniEventMonitor1TaskTerminated(task);
  };
}

TForm1::~TForm1() {
  // The task must not report to a window that is half gone.
  OmniEventMonitor1->CancelAndDrop();
}

void TForm1::SetTargetPath(const std::string& path) {
  target_path_ = core::FieldPath(path);
  edtSQLite->setText(QString::fromUtf8(target_path_.shown()));
}

void TForm1::SetSourcePath(const std::string& path) {
  source_path_ = core::FieldPath(path);
  edtMdb->setText(QString::fromUtf8(source_path_.shown()));
}

void TForm1::btnStartClick() {
  if (!control_.Enabled().start) return;  // one run at a time
  const core::StartDecision decision =
      control_.Start(services_.tick_count(), PathOf(*edtSQLite, target_path_),
                     PathOf(*edtMdb, source_path_), start_checks_);
  ShowState();
  switch (decision.kind) {
    case core::StartDecision::Kind::kIgnored:
      return;
    case core::StartDecision::Kind::kRefused:
      services_.show_message(this, QString::fromStdString(decision.refusal));
      control_.RefusalShown();
      ShowState();
      return;
    case core::StartDecision::Kind::kRun:
      break;
  }
  TaskBody body = [run = services_.run_conversion,
                   options = decision.options](TaskContext& context) {
    ConversionOptions job = options;
    job.progress = &context.channel;
    job.cancel = &context.cancel;
    run(job);
  };
  OmniEventMonitor1->Monitor(CreateTask(std::move(body), kTaskName)).Run();
}

void TForm1::SpeedButton1Click() { BrowseInto(edtSQLite); }

void TForm1::SpeedButton2Click() { BrowseInto(edtMdb); }

void TForm1::BrowseInto(QLineEdit* field) {
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList chosen = OpenDialog1->selectedFiles();
  if (chosen.isEmpty()) return;
  field->setText(chosen.first());
}

void TForm1::OmniEventMonitor1TaskMessage(const BackgroundTask& /*task*/,
                                          const ProgressMessage& msg) {
  mmLog->setPlainText(QString::fromStdString(core::ProgressLine(msg)));
}

void TForm1::OmniEventMonitor1TaskTerminated(const BackgroundTask& task) {
  const TaskOutcome& outcome = task.Outcome();
  const core::RunEnd end =
      control_.End(services_.tick_count(), outcome.succeeded, outcome.error_kind, outcome.error,
                   DecimalSeparator(QLocale::system()));
  if (!end.caption.empty()) setWindowTitle(QString::fromStdString(end.caption));
  ShowState();
  if (!end.failure_message.empty()) {
    services_.show_message(this, QString::fromStdString(end.failure_message));
  }
}

void TForm1::ShowState() {
  const core::EnabledControls enabled = control_.Enabled();
  btnStart->setEnabled(enabled.start);
  edtSQLite->setEnabled(enabled.path_fields);
  edtMdb->setEnabled(enabled.path_fields);
  SpeedButton1->setEnabled(enabled.browse_buttons);
  SpeedButton2->setEnabled(enabled.browse_buttons);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layout_.Apply(event->size());
}

void TForm1::closeEvent(QCloseEvent* event) {
  const core::CloseDecision decision = control_.Close(OmniEventMonitor1->TaskRunning());
  if (decision.ask && !control_.CloseAnswered(
                          services_.ask_yes_no(this, QString::fromStdString(decision.question)))) {
    event->ignore();
    return;
  }
  ShowState();
  // The run may have ended while the question was up; then there is nothing to stop.
  OmniEventMonitor1->CancelAndDrop();
  event->accept();
}

}  // namespace ktvcat::app
