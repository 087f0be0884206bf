// Program entry of the window: ktvcat-gui [TARGET [SOURCE]].
//
// The optional arguments replace the initial texts of the target and source
// path fields. --help and --version work without a display; without one the
// program says so in one line and ends with status 1. For the screenshot
// script only, the environment variable KTVCAT_GUI_AUTOSTART_MS=<n> presses
// Start n milliseconds after the window is shown. SIGTERM, SIGHUP and SIGINT
// cancel a run under way, wait for it to clean up, and end the program with
// status 128 + the signal's number.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/main_frm.h"
#include "app/qt_startup.h"
#include "app/quit_on_signals.h"
#include "app/window_arguments.h"

namespace {

// Parses the arguments on a plain QCoreApplication, so that --help, --version
// and usage errors need no display. Ends the program for those; returns the paths.
QStringList ParseArguments(int argc, char* argv[]) {
  QCoreApplication probe(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("ktvcat-gui"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KTVCAT_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Rebuilds a karaoke song catalogue from an Access database into SQLite."));
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("the SQLite file to build"),
                               QStringLiteral("[TARGET"));
  parser.addPositionalArgument(QStringLiteral("source"),
                               QStringLiteral("the Access .mdb catalogue to read"),
                               QStringLiteral("[SOURCE]]"));
  parser.process(probe);
  return parser.positionalArguments();
}

}  // namespace

int main(int argc, char* argv[]) {
  const QStringList paths = ParseArguments(argc, argv);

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
  if (!ktvcat::app::ApplyWindowArguments(paths, Form1, &error)) {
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
  }
  return application.exec();
}
