// Tests of the window's command line: the paths fill the fields, more than
// two are refused, and the program itself says so.

#include "app/window_arguments.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"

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

// A target and a source named with bytes that are not UTF-8 (GBK, as in
// archives from Windows): the fields show them readably, and the run reads
// and writes exactly those names, not "\xEF\xBF\xBD.db".
TEST(WindowArgumentsTest, NamesThatAreNotUtf8AreUsedAsTheirBytes) {
  TForm1 form;
  QString error;
  const std::string target = "/tmp/\xb8\xe8\xbf\xe2.db";  // "歌库" in GBK
  EXPECT_TRUE(ApplyWindowArgumentBytes({target}, false, form, &error));
  EXPECT_EQ(form.edtSQLite->text(), QString::fromUtf8("/tmp/\\xb8\\xe8\\xbf\\xe2.db"));

  test_support::ScratchFolder folder("gbk-names");
  const std::string source = folder.File("\xb8\xe8\xbf\xe2.mdb");
  mdbgen::CatalogueOptions options;
  options.songs = 20;
  options.seed = 3;
  mdbgen::WriteCatalogue(options, source);
  const std::string written = folder.File("\xb8\xe8\xbf\xe2.db");
  const test_support::ProcessResult run = test_support::RunProcess(
      {.argv = {"/usr/bin/env", "QT_QPA_PLATFORM=offscreen", "KTVCAT_GUI_AUTOSTART_MS=0",
                "KTVCAT_GUI_QUIT_AFTER_RUN=1", KTVCAT_BIN_DIR "/ktvcat-gui", written, source}});
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.err;
  EXPECT_EQ(test_support::ReadFileBytes(written).substr(0, 15), "SQLite format 3") << run.err;
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"\xb8\xe8\xbf\xe2.db", "\xb8\xe8\xbf\xe2.mdb"}));
}

}  // namespace
}  // namespace ktvcat::app
