/*
 * Checks that termination signals lead to an orderly end, first within this process and then on
 * the built window program. The first test raises signals against a live handler object, pumps the
 * event loop until both have come through, and looks at the signal dispositions once the object is
 * gone. The second starts a real conversion in a child process, waits for its lock file, signals
 * it, and judges the exit status and the folder it leaves behind.
 */
#include "app/quit_on_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "conversion/target/file_names.h"
#include "conversion/target/target_lock.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace ktvcat::app {
namespace {

namespace fs = std::filesystem;

TEST(QuitOnSignalsTest, EachSignalReachesTheFunctionOnTheUiThread) {
  std::vector<int> received;
  {
    // The inner scope matters: the object's destruction is what puts the earlier handlers back,
    // and that is checked after the scope.
    const QuitOnSignals quit([&received](int signal_number) { received.push_back(signal_number); });
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
    QElapsedTimer timer;
    timer.start();
    // The function is reached through the event loop, so it has to be pumped; ten seconds bound
    // the wait if a signal gets lost.
    while (received.size() < 2 && timer.elapsed() < 10000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
  }
  EXPECT_EQ(received, (std::vector<int>{SIGHUP, SIGTERM}));
  // The handlers that were there before are back.
  struct sigaction now {};
  // With a null new action, sigaction just reads the current one.
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

// The window, killed by SIGTERM or SIGHUP in the middle of a run, cancels
// the run, waits for it, and leaves no temporary file and no lock.
TEST(QuitOnSignalsTest, TheWindowCleansUpARunItIsSignalledOutOf) {
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    test_support::ScratchFolder folder("window-signal");
    const fs::path source = folder.path() / "Song.mdb";
    const fs::path target = folder.path() / "song.db";
    // About six seconds of paced song rows: long enough to be caught in the run.
    mdbgen::WriteCatalogue({.songs = 3000, .seed = 1, .now = "2026-06-01T00:00:00"},
                           source.string());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KTVCAT_GUI_AUTOSTART_MS", "0");
    QProcess window;
    window.setProcessEnvironment(environment);
    window.start(
        QStringLiteral(KTVCAT_BIN_DIR "/ktvcat-gui"),
        {QString::fromStdString(target.string()), QString::fromStdString(source.string())});
    ASSERT_TRUE(window.waitForStarted(30000));
    bool locked = false;
    // The lock file is the outside sign that the run has begun. 3000 waits of 10 ms allow about 30
    // seconds.
    for (int i = 0; i < 3000 && !locked; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      locked = fs::exists(LockPathFor(target));
    }
    ASSERT_TRUE(locked) << "the run did not start";
    // Lets the run get beyond taking its lock, so that the signal meets work in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(static_cast<pid_t>(window.processId()), signal_number), 0);
    ASSERT_TRUE(window.waitForFinished(30000)) << "the window did not end";
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit) << signal_number;
    // The shell's convention for a death by signal: 143 for SIGTERM (15) and 129 for SIGHUP (1),
    // though the process exits normally.
    EXPECT_EQ(window.exitCode(), 128 + signal_number);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"Song.mdb"})
        << "signal " << signal_number << " left files beside the target";
  }
}

}  // namespace
}  // namespace ktvcat::app
