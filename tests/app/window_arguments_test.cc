// Tests of the window's command line: the paths fill the fields, more than
// two are refused, and the program itself says so.

#include "app/window_arguments.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

namespace ktvcat::app {
namespace {

TEST(WindowArgumentsTest, PathsFillTheFieldsAsFarAsGiven) {
  struct Case {
    QStringList paths;
    const char* target;
    const char* source;
  };
  const Case cases[] = {
      {{}, "r:\\song.db", "e:\\Ok\\Song.mdb"},
      {{"/tmp/歌库.db"}, "/tmp/歌库.db", "e:\\Ok\\Song.mdb"},
      {{"out.db", "in.mdb"}, "out.db", "in.mdb"},
  };
  for (const Case& c : cases) {
    TForm1 form;
    QString error;
    EXPECT_TRUE(ApplyWindowArguments(c.paths, form, &error));
    EXPECT_EQ(form.edtSQLite->text(), QString::fromUtf8(c.target));
    EXPECT_EQ(form.edtMdb->text(), QString::fromUtf8(c.source));
    EXPECT_TRUE(error.isEmpty());
  }
}

// --mdb, as a file manager starts the window on an .mdb file (or on none):
// the target proposed beside the source is in its field.
TEST(WindowArgumentsTest, MdbPutsTheOnePathIntoTheSourceFieldAndProposesTheTarget) {
  TForm1 form;
  QString error;
  EXPECT_TRUE(ApplyWindowArguments({QString::fromUtf8("/media/歌库 1.mdb")}, true, form, &error));
  EXPECT_EQ(form.edtSQLite->text(), "/media/song.db");
  EXPECT_EQ(form.edtMdb->text(), QString::fromUtf8("/media/歌库 1.mdb"));

  TForm1 no_file;
  EXPECT_TRUE(ApplyWindowArguments({}, true, no_file, &error));
  EXPECT_EQ(no_file.edtSQLite->text(), "r:\\song.db");
  EXPECT_EQ(no_file.edtMdb->text(), "e:\\Ok\\Song.mdb");

  TForm1 two;
  EXPECT_FALSE(ApplyWindowArguments({"a.mdb", "b.mdb"}, true, two, &error));
  EXPECT_EQ(two.edtMdb->text(), "e:\\Ok\\Song.mdb");
  EXPECT_TRUE(error.contains("--mdb takes one path")) << error.toStdString();
}

TEST(WindowArgumentsTest, MoreThanTwoPathsAreRefused) {
  TForm1 form;
  QString error;
  EXPECT_FALSE(ApplyWindowArguments({"a.db", "b.mdb", "c"}, form, &error));
  EXPECT_EQ(form.edtSQLite->text(), "r:\\song.db");
  EXPECT_TRUE(error.contains("got 3")) << error.toStdString();
}

TEST(WindowArgumentsTest, ProgramRefusesAThirdPathAndExplainsItsArguments) {
  const QString program = QStringLiteral(KTVCAT_BIN_DIR "/ktvcat-gui");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  struct Case {
    QStringList arguments;
    int exit_code;
    const char* output;  // expected in stdout + stderr
  };
  const Case cases[] = {
      {{"a.db", "b.mdb", "c"}, 2, "at most two paths"},
      {{"--help"}, 0, "[TARGET [SOURCE]]"},
      {{"--help"}, 0, "--mdb"},
      {{"--mdb", "a.mdb", "b.mdb"}, 2, "--mdb takes one path"},
  };
  for (const Case& c : cases) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, c.arguments);
    ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), c.exit_code);
    const QString output =
        QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    EXPECT_TRUE(output.contains(QString::fromUtf8(c.output))) << output.toStdString();
  }
}

}  // namespace
}  // namespace ktvcat::app
