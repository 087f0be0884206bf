// Tests of the window program as scripts drive it without a person: Start
// pressed by itself and the program closing when the run ends, with a status
// that says how the run ended.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <utility>

#include "mdbgen/mdb_writer.h"

namespace ktvcat::app {
namespace {

struct ScriptedRun {
  int exit_code = -1;
  QString err;
};

// Runs ktvcat-gui with `arguments` offscreen, Start pressed at once, closing after the run.
ScriptedRun RunScripted(const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("KTVCAT_GUI_AUTOSTART_MS", "0");
  environment.insert("KTVCAT_GUI_QUIT_AFTER_RUN", "1");
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(KTVCAT_BIN_DIR "/ktvcat-gui"), arguments);
  ScriptedRun run;
  if (!process.waitForFinished(90000)) {
    process.kill();
    process.waitForFinished();
    run.err = "ktvcat-gui did not end by itself";
    return run;
  }
  run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.err = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// ktvcat-gui TARGET SOURCE, as above.
ScriptedRun RunScripted(const QString& target, const QString& source) {
  return RunScripted(QStringList{target, source});
}

TEST(GuiMainTest, ScriptedRunClosesTheWindowWithStatusZeroWhenDone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString source = dir.filePath("catalogue.mdb");
  mdbgen::CatalogueOptions options;
  options.songs = 20;
  options.seed = 3;
  mdbgen::WriteCatalogue(options, QFile::encodeName(source).toStdString());
  const QString target = dir.filePath("catalogue.db");

  const ScriptedRun run = RunScripted(target, source);
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QString::fromUtf8("转换完成"))) << run.err.toStdString();
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.read(15), QByteArray("SQLite format 3"));
}

// A failed run opens its message box before the program may close: the box
// must not keep a scripted run waiting for a person.
TEST(GuiMainTest, ScriptedRunEndsWithStatusOneWhenTheRunFails) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const ScriptedRun run = RunScripted(dir.filePath("catalogue.db"), dir.filePath("missing.mdb"));
  EXPECT_EQ(run.exit_code, 1) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QString::fromUtf8("转换失败"))) << run.err.toStdString();
  EXPECT_FALSE(QFile::exists(dir.filePath("catalogue.db")));
}

// The desktop entry opens an .mdb file with "ktvcat-gui --mdb %f": the
// target proposed beside it lets the first Start run.
TEST(GuiMainTest, AnMdbOpenedFromAFileManagerIsConvertedBesideItAtTheFirstStart) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8("第23周")));
  const QString source = dir.filePath(QString::fromUtf8("第23周/歌库 1.mdb"));
  mdbgen::CatalogueOptions options;
  options.songs = 20;
  options.seed = 5;
  mdbgen::WriteCatalogue(options, QFile::encodeName(source).toStdString());

  const ScriptedRun run = RunScripted({QStringLiteral("--mdb"), source});
  EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.contains(QString::fromUtf8("转换完成"))) << run.err.toStdString();
  QFile written(dir.filePath(QString::fromUtf8("第23周/song.db")));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << written.fileName().toStdString();
  EXPECT_EQ(written.read(15), QByteArray("SQLite format 3"));
}

// One SIGTERM or SIGINT during a run ends the window: the run is cancelled
// and cleaned up (no partial file, no lock, no target), and the program
// exits with 128 + the signal. A second signal right after does not cut the
// clean-up short.
TEST(GuiMainTest, OneSignalDuringARunEndsTheProgramAndLeavesNothing) {
  for (const auto& [signal_number, times] :
       {std::pair{SIGTERM, 1}, std::pair{SIGINT, 1}, std::pair{SIGHUP, 2}}) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("catalogue.mdb");
    mdbgen::CatalogueOptions options;
    options.songs = 2000;  // the window paces its song rows: long enough to be caught
    options.seed = 3;
    mdbgen::WriteCatalogue(options, QFile::encodeName(source).toStdString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KTVCAT_GUI_AUTOSTART_MS", "0");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KTVCAT_BIN_DIR "/ktvcat-gui"),
                  {dir.filePath("catalogue.db"), source});
    ASSERT_TRUE(process.waitForStarted());
    // Signalled once the run holds its lock, that is, while it writes.
    const QString lock = dir.filePath(".catalogue.db.ktvcat-lock");
    for (int i = 0; i < 3000 && !QFile::exists(lock); ++i) QThread::msleep(10);
    ASSERT_TRUE(QFile::exists(lock)) << "the run did not start";
    for (int i = 0; i < times; ++i) ASSERT_EQ(::kill(process.processId(), signal_number), 0);
    const bool ended = process.waitForFinished(30000);
    if (!ended) process.kill(), process.waitForFinished();
    ASSERT_TRUE(ended) << "signal " << signal_number << " did not end the window";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << signal_number;
    EXPECT_EQ(process.exitCode(), 128 + signal_number);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"catalogue.mdb"})
        << "signal " << signal_number;
  }
}

}  // namespace
}  // namespace ktvcat::app
