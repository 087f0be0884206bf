// Tests of the window program's start: Qt's own texts in Chinese, and one
// clear line with status 1 when there is no display, whichever way it is missing.

#include "app/qt_startup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace ktvcat::app {
namespace {

// Translating without an installed catalogue returns the source text, so the lookups below fail
// unless the installation really took effect.
TEST(QtStartupTest, ChineseTranslationsTranslateStandardButtonsAndTheFileDialog) {
  // An assertion rather than an expectation: on a machine without the translation file the lookups
  // would fail too, and the hint about the package would be lost among them.
  ASSERT_TRUE(InstallQtChineseTranslations(*QCoreApplication::instance()))
      << "qtbase_zh_CN.qm is missing (Debian package qt6-translations-l10n)";
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8("是(&Y)"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QString::fromUtf8("否(&N)"));
  // The Chinese wording is left open here; a result equal to the source text would mean that no
  // translation was found.
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "File &name:"), "File &name:");
}

// The arguments are the platform choice, the X display and the Wayland display, in that order. An
// empty result means that nothing speaks against opening a window, and any one of the three is
// enough for that.
TEST(QtStartupTest, MissingDisplayIsJudgedFromTheEnvironment) {
  EXPECT_EQ(MissingDisplayReason(nullptr, nullptr, nullptr),
            "ktvcat-gui: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not "
            "set); start it in a desktop session, or convert on the command line with \"ktvcat "
            "convert SOURCE.mdb TARGET.db\"");
  // A variable that is set but empty counts as not set.
  EXPECT_EQ(MissingDisplayReason("", "", ""), MissingDisplayReason(nullptr, nullptr, nullptr));
  EXPECT_EQ(MissingDisplayReason("offscreen", nullptr, nullptr), "");
  EXPECT_EQ(MissingDisplayReason(nullptr, ":0", nullptr), "");
  EXPECT_EQ(MissingDisplayReason(nullptr, nullptr, "wayland-0"), "");
}

// A display number that nothing serves on this machine.
QString UnusedDisplay() {
  // A local X server listens on a socket file named after its number, so a free /tmp/.X11-unix/X97
  // yields ":97". If the numbers 97 to 199 are all taken the result is empty, which the caller has
  // to check.
  for (int number = 97; number < 200; ++number) {
    if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))) {
      return QStringLiteral(":%1").arg(number);
    }
  }
  return QString();
}

TEST(QtStartupTest, ProgramWithoutADisplayPrintsOneLineAndEndsWithStatusOne) {
  const QString program = QStringLiteral(KTVCAT_BIN_DIR "/ktvcat-gui");
  const QString unused_display = UnusedDisplay();
  ASSERT_FALSE(unused_display.isEmpty());
  struct Case {
    const char* what;
    QStringList set;  // NAME=VALUE
    const char* reason;
  };
  const Case cases[] = {
      {"nothing set", {}, "no display (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"a display that does not answer",
       {QStringLiteral("DISPLAY=") + unused_display},
       "does not answer"},
      {"an unknown platform",
       {QStringLiteral("QT_QPA_PLATFORM=nosuchplatform")},
       "for QT_QPA_PLATFORM=nosuchplatform"},
  };
  for (const Case& c : cases) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The developer's own desktop must not leak in: an inherited DISPLAY would let the window open
    // and the program would not end.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      environment.remove(QString::fromLatin1(name));
    }
    for (const QString& pair : c.set) {
      // The second part runs from the first "=" to the end, so a value may itself contain "=".
      environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {});
    ASSERT_TRUE(process.waitForFinished(60000)) << c.what;
    // Qt by itself aborts when no platform plugin can start; that would show up as a crash exit,
    // for which the exit code means nothing.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.what;
    EXPECT_EQ(process.exitCode(), 1) << c.what;
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // Exactly one line break also rules out messages of Qt's own beside the program's line.
    EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << c.what << ": " << err.toStdString();
    EXPECT_TRUE(err.startsWith("ktvcat-gui: cannot open a window: ")) << err.toStdString();
    EXPECT_TRUE(err.contains(QString::fromUtf8(c.reason))) << c.what << ": " << err.toStdString();
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << c.what;
  }
}

TEST(QtStartupTest, HelpAndVersionNeedNoDisplay) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QString::fromLatin1(name));
  }
  const std::pair<const char*, const char*> cases[] = {
      {"--version", "ktvcat-gui " KTVCAT_VERSION "\n"},
      {"--help", "[TARGET [SOURCE]]"},
  };
  for (const auto& [option, expected] : cases) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KTVCAT_BIN_DIR "/ktvcat-gui"), {QString::fromLatin1(option)});
    ASSERT_TRUE(process.waitForFinished(60000)) << option;
    EXPECT_EQ(process.exitCode(), 0) << option;
    const QByteArray out = process.readAllStandardOutput();
    // The version and the usage are looked for within the output, since the help prints more than
    // its usage line.
    EXPECT_TRUE(out.contains(expected)) << option << ": " << out.toStdString();
  }
}

}  // namespace
}  // namespace ktvcat::app
