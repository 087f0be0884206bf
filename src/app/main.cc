// Program entry of the window: ktvcat-gui [TARGET [SOURCE]] | --mdb [SOURCE].
//
// The optional arguments replace the initial texts of the target and source
// path fields. --help and --version work without a display; without one the
// program says so in one line and ends with status 1. SIGTERM, SIGHUP and
// SIGINT cancel a run under way, wait for it to clean up, and end the program
// with status 128 + the signal's number. For scripts that drive the window
// without a person (the screenshot script, the fresh-machine check), the
// environment variable KTVCAT_GUI_AUTOSTART_MS=<n> presses Start n
// milliseconds after the window is shown, and KTVCAT_GUI_QUIT_AFTER_RUN=1
// closes the program when that run ends: status 0 when the caption says the
// run was done, 1 when it failed (the caption and the log go to stderr).

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/main_frm.h"
#include "app/qt_startup.h"
#include "app/quit_on_signals.h"
#include "app/window_arguments.h"
#include "conversion/platform/memory.h"

namespace {

// Parses the arguments on a plain QCoreApplication, so that --help, --version
// and usage errors need no display. Ends the program for those.
struct Arguments {
  QStringList paths;
  bool mdb_only = false;  // --mdb: the one path is the source
};

Arguments ParseArguments(int argc, char* argv[]) {
  QCoreApplication probe(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ktvcat-gui"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KTVCAT_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Rebuilds a karaoke song catalogue from an Access database into SQLite."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption mdb_option(
      QStringLiteral("mdb"),
      QStringLiteral("the one path given is the Access .mdb catalogue to read, not the target "
                     "(how a file manager opens an .mdb file)"));
  parser.addOption(mdb_option);
  parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("the SQLite file to build"),
                               QStringLiteral("[TARGET"));
  parser.addPositionalArgument(QStringLiteral("source"),
                               QStringLiteral("the Access .mdb catalogue to read"),
                               QStringLiteral("[SOURCE]]"));
  parser.process(probe);
  return {parser.positionalArguments(), parser.isSet(mdb_option)};
}

// Ends the event loops once the caption shows the end of a run. The caption
// is set just before a failure's message box opens its own event loop, so the
// exit is posted: it runs inside that loop and ends it and the main one.
void QuitAfterRun(ktvcat::app::TForm1& form) {
  const QString done = QString::fromUtf8(ktvcat::app::TForm1::kDoneCaption).section('%', 0, 0);
  const QString failed = QString::fromUtf8(ktvcat::app::TForm1::kFailedCaption).section('%', 0, 0);
  QObject::connect(&form, &QWidget::windowTitleChanged, &form,
                   [&form, done, failed](const QString& title) {
                     if (!title.startsWith(done) && !title.startsWith(failed)) return;
                     std::fprintf(stderr, "ktvcat-gui: %s\n%s\n", qUtf8Printable(title),
                                  qUtf8Printable(form.mmLog->toPlainText()));
                     const int status = title.startsWith(done) ? 0 : 1;
                     QTimer::singleShot(0, [status] { QCoreApplication::exit(status); });
                   });
}

}  // namespace

int main(int argc, char* argv[]) {
  ktvcat::platform::KeepLargeBlocksReturnable();
  const Arguments arguments = ParseArguments(argc, argv);

  const std::string no_display = ktvcat::app::MissingDisplayReason(
      std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (!no_display.empty()) {
    std::fprintf(stderr, "%s\n", no_display.c_str());
    return 1;
  }
  std::optional<ktvcat::app::PlatformStartupGuard> startup_guard(std::in_place);
  QApplication application(argc, argv);
  startup_guard.reset();
  QApplication::setApplicationName(QStringLiteral("ktvcat"));
  ktvcat::app::InstallQtChineseTranslations(application);

  ktvcat::app::TForm1 Form1;
  QString error;
  if (!ktvcat::app::ApplyWindowArguments(arguments.paths, arguments.mdb_only, Form1, &error)) {
    std::fprintf(stderr, "ktvcat-gui: %s\n", qUtf8Printable(error));
    return 2;
  }
  // SIGTERM, SIGHUP or Ctrl-C: the run is cancelled and waited for (its
  // temporary file and lock go), then the program ends with 128 + the signal.
  const ktvcat::app::QuitOnSignals quit_on_signals([&Form1](int signal_number) {
    Form1.OmniEventMonitor1->CancelAndDrop();
    QApplication::exit(128 + signal_number);
  });
  Form1.show();

  bool autostart_valid = false;
  const int autostart_ms =
      qEnvironmentVariableIntValue("KTVCAT_GUI_AUTOSTART_MS", &autostart_valid);
  if (autostart_valid && autostart_ms >= 0) {
    QTimer::singleShot(autostart_ms, Form1.btnStart, &QPushButton::click);
    if (qEnvironmentVariableIntValue("KTVCAT_GUI_QUIT_AFTER_RUN") == 1) QuitAfterRun(Form1);
  }
  return application.exec();
}
