// Program entry of the window: ktvcat-gui [TARGET [SOURCE]].
//
// The optional arguments replace the initial texts of the target and source
// path fields. For the screenshot script only, the environment variable
// KTVCAT_GUI_AUTOSTART_MS=<n> presses Start n milliseconds after the window
// is shown.

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <cstdio>

#include "app/main_frm.h"
#include "app/window_arguments.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("ktvcat"));

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Rebuilds a karaoke song catalogue from an Access database into SQLite."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("target"), QStringLiteral("the SQLite file to build"),
                               QStringLiteral("[TARGET"));
  parser.addPositionalArgument(QStringLiteral("source"),
                               QStringLiteral("the Access .mdb catalogue to read"),
                               QStringLiteral("[SOURCE]]"));
  parser.process(application);

  ktvcat::app::TForm1 Form1;
  QString error;
  if (!ktvcat::app::ApplyWindowArguments(parser.positionalArguments(), Form1, &error)) {
    std::fprintf(stderr, "ktvcat-gui: %s\n", qUtf8Printable(error));
    return 2;
  }
  Form1.show();

  bool autostart_valid = false;
  const int autostart_ms =
      qEnvironmentVariableIntValue("KTVCAT_GUI_AUTOSTART_MS", &autostart_valid);
  if (autostart_valid && autostart_ms >= 0) {
    QTimer::singleShot(autostart_ms, Form1.btnStart, &QPushButton::click);
  }
  return application.exec();
}
