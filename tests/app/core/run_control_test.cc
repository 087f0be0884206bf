// Tests of the window's run control: the states and what they enable, the
// checks Start makes and their order, the end of a run, closing during a run.

#include "app/core/run_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/failure_message.h"
#include "app/core/window_texts.h"
#include "conversion/platform/path.h"
#include "scratch_folder.h"

namespace ktvcat::app::core {
namespace {

using Kind = StartDecision::Kind;

// Checks with fixed answers that record what was asked, in order.
struct FakeChecks {
  // The order of these fields matters: StartChecksTheTargetBeforeTheRun fills the first five by
  // position. The defaults describe a new target that nobody holds, so a plain FakeChecks lets
  // Start go ahead with ordinary paths.
  bool exists = false;
  bool replaceable = true;
  bool locked = false;
  bool catalogue = true;
  std::vector<std::string> asked;
  // Stands after `asked` so that a five-value initialiser leaves it true. A target that cannot be
  // replaced is then reported as locked, not as lying in an unwritable folder.
  bool folder_writable = true;

  // The lambdas hold `this`, so the FakeChecks must outlive the returned StartChecks and stay
  // where it is. They read the answers when called, and all append to the one `asked` list, which
  // is what shows the order across different checks. refuse_windows_paths keeps its own default
  // here.
  StartChecks Checks() {
    StartChecks checks;
    checks.file_exists = [this](const std::string& path) {
      asked.push_back("exists " + path);
      return exists;
    };
    checks.target_can_be_replaced = [this](const std::string& path) {
      asked.push_back("replaceable " + path);
      return replaceable;
    };
    checks.target_folder_is_writable = [this](const std::string& path) {
      asked.push_back("folder " + path);
      return folder_writable;
    };
    checks.target_is_locked = [this](const std::string& path) {
      asked.push_back("locked " + path);
      return locked;
    };
    checks.target_is_catalogue = [this](const std::string& path) {
      asked.push_back("catalogue " + path);
      return catalogue;
    };
    return checks;
  }
};

// Running and closing differ: a run switches off Start alone, while closing switches off the path
// fields and browse buttons too. A finished or failed run enables the same controls as a fresh
// window.
TEST(RunControlTest, EachStateEnablesItsControls) {
  struct Case {
    RunState state;
    bool start;
    bool fields_and_buttons;
  };
  const Case cases[] = {
      {RunState::kIdle, true, true},      {RunState::kRunning, false, true},
      {RunState::kClosing, false, false}, {RunState::kDone, true, true},
      {RunState::kFailed, true, true},
  };
  for (const Case& c : cases) {
    const EnabledControls enabled = EnabledIn(c.state);
    EXPECT_EQ(enabled.start, c.start) << static_cast<int>(c.state);
    EXPECT_EQ(enabled.path_fields, c.fields_and_buttons) << static_cast<int>(c.state);
    EXPECT_EQ(enabled.browse_buttons, c.fields_and_buttons) << static_cast<int>(c.state);
  }
  EXPECT_EQ(RunControl().State(), RunState::kIdle);
}

TEST(RunControlTest, StartRunsWithThePathsAndThePace) {
  RunControl control;
  FakeChecks fake;
  const StartDecision decision = control.Start(5, "/tmp/目标.db", "/tmp/歌库.mdb", fake.Checks());
  ASSERT_EQ(decision.kind, Kind::kRun);
  EXPECT_TRUE(decision.refusal.empty());
  EXPECT_EQ(decision.options.target_path, "/tmp/目标.db");
  EXPECT_EQ(decision.options.source_path, "/tmp/歌库.mdb");
  EXPECT_EQ(decision.options.song_row_pause, std::chrono::milliseconds(1));
  EXPECT_EQ(decision.options.progress, nullptr) << "the view's channel, not the core's";
  EXPECT_EQ(control.State(), RunState::kRunning);
  EXPECT_FALSE(control.Enabled().start);

  // One run at a time: a second Start is ignored and asks nothing.
  fake.asked.clear();
  EXPECT_EQ(control.Start(6, "/tmp/x.db", "/tmp/y.mdb", fake.Checks()).kind, Kind::kIgnored);
  EXPECT_TRUE(fake.asked.empty());
}

// The checks in their order, each asked only as far as needed.
TEST(RunControlTest, StartChecksTheTargetBeforeTheRun) {
  const std::string t = "/k/song.db";
  struct Case {
    const char* what;
    // The answers the fake gives, in the order of FakeChecks' first four fields. An answer that
    // Start should not need can be set to the unfavourable value, to prove that it has no effect.
    bool exists, replaceable, locked, catalogue;
    const char* refusal;  // null: the run starts
    std::vector<std::string> asked;
  };
  // The "no file" row answers false for replaceable and catalogue and still runs, because those
  // two are asked only about an existing file. The lock is asked about in both situations, so a
  // new target can be refused as well. The folder is asked about only after "replaceable" says no,
  // to choose between two messages; here it is writable, which leads to kLockedMessage.
  const Case cases[] = {
      {"no file", false, false, false, false, nullptr, {"exists " + t, "locked " + t}},
      {"a catalogue that can be replaced",
       true,
       true,
       false,
       true,
       nullptr,
       {"exists " + t, "replaceable " + t, "locked " + t, "catalogue " + t}},
      {"a file that cannot be replaced",
       true,
       false,
       false,
       true,
       kLockedMessage,
       {"exists " + t, "replaceable " + t, "folder " + t}},
      {"a target another run writes",
       true,
       true,
       true,
       true,
       kLockedMessage,
       {"exists " + t, "replaceable " + t, "locked " + t}},
      {"a new target another run writes",
       false,
       true,
       true,
       true,
       kLockedMessage,
       {"exists " + t, "locked " + t}},
      {"an Access file",
       true,
       true,
       false,
       false,
       kNotACatalogueMessage,
       {"exists " + t, "replaceable " + t, "locked " + t, "catalogue " + t}},
  };
  for (const Case& c : cases) {
    FakeChecks fake{c.exists, c.replaceable, c.locked, c.catalogue, {}};
    // A fresh control for each row: after kRun or kRefused the state is kRunning, and the next
    // Start on the same control would be ignored without asking anything.
    RunControl control;
    const StartDecision decision = control.Start(1, t, "/k/Song.mdb", fake.Checks());
    // Compares the whole list, so a check that is added, dropped or moved fails here even when the
    // decision stays the same.
    EXPECT_EQ(fake.asked, c.asked) << c.what;
    if (c.refusal == nullptr) {
      EXPECT_EQ(decision.kind, Kind::kRun) << c.what;
    } else {
      EXPECT_EQ(decision.kind, Kind::kRefused) << c.what;
      EXPECT_EQ(decision.refusal, c.refusal) << c.what;
    }
  }
}

// An existing catalogue in a folder that cannot be written is not said to
// be locked: the box says that the folder cannot be written.
TEST(RunControlTest, AFolderThatCannotBeWrittenIsSaidSo) {
  const std::string t = "/k/song.db";
  // Designated initialisers must follow the declaration order of the fields. The ones left out
  // keep their defaults: not locked, and a catalogue.
  FakeChecks fake{.exists = true, .replaceable = false, .asked = {}, .folder_writable = false};
  RunControl control;
  const StartDecision decision = control.Start(1, t, "/k/Song.mdb", fake.Checks());
  EXPECT_EQ(decision.kind, Kind::kRefused);
  EXPECT_EQ(decision.refusal, kFolderNotWritableMessage);
  EXPECT_EQ(fake.asked,
            (std::vector<std::string>{"exists " + t, "replaceable " + t, "folder " + t}));
}

TEST(RunControlTest, WindowsPathsAreRefusedBeforeAnyCheckUnlessOnWindows) {
  struct Case {
    const char* target;
    const char* source;
    const char* refusal;
  };
  // In the first row both paths are Windows paths and the refusal names the target, so the target
  // is looked at first. The second row has a plain target, which lets the source be the one named.
  // The third shows that a drive letter is enough without a backslash.
  const Case cases[] = {
      {kInitialTarget, kInitialSource, "SQLite文件“r:\\song.db”是Windows的路径"},
      {"song.db", "ok\\Song.mdb", "mdb文件“ok\\Song.mdb”是Windows的路径"},
      {"C:/ktv/song.db", "Song.mdb", "SQLite文件“C:/ktv/song.db”是Windows的路径"},
  };
  for (const Case& c : cases) {
    FakeChecks fake;
    RunControl control;
    const StartDecision decision = control.Start(1, c.target, c.source, fake.Checks());
    ASSERT_EQ(decision.kind, Kind::kRefused) << c.target;
    // rfind with position 0 can match only at the very start, so this tests that the refusal
    // begins with the expected text; the rest of the sentence is not compared here.
    EXPECT_EQ(decision.refusal.rfind(c.refusal, 0), 0u) << decision.refusal;
    EXPECT_TRUE(fake.asked.empty()) << "nothing is touched";

    // On Windows these are ordinary paths.
    FakeChecks windows_fake;
    // A named copy is needed because the flag is changed before Start gets it. The separate fake
    // answers "no such file, not locked", so the same paths now lead to a run.
    StartChecks windows = windows_fake.Checks();
    windows.refuse_windows_paths = false;
    RunControl windows_control;
    EXPECT_EQ(windows_control.Start(1, c.target, c.source, windows).kind, Kind::kRun);
  }
}

TEST(RunControlTest, ARefusalReturnsToTheStateBeforeStart) {
  FakeChecks fake;
  RunControl control;
  ASSERT_EQ(control.Start(1, kInitialTarget, kInitialSource, fake.Checks()).kind, Kind::kRefused);
  EXPECT_EQ(control.State(), RunState::kRunning) << "Start stays disabled while the box is up";
  // Start leaves the control in kRunning even when it refuses, so the caller must report that the
  // box is gone. Without this call the next Start would be ignored.
  control.RefusalShown();
  EXPECT_EQ(control.State(), RunState::kIdle);

  ASSERT_EQ(control.Start(1000, "a.db", "a.mdb", fake.Checks()).kind, Kind::kRun);
  control.End(2000, false, ErrorKind::kOther, "broke", ".");
  ASSERT_EQ(control.State(), RunState::kFailed);
  // The target still does not exist for the fake, so Start asks "exists" and then "locked", and is
  // refused there. The control was in kFailed before this Start, which makes the state to restore
  // different from kIdle.
  fake.locked = true;
  ASSERT_EQ(control.Start(3000, "a.db", "a.mdb", fake.Checks()).kind, Kind::kRefused);
  control.RefusalShown();
  EXPECT_EQ(control.State(), RunState::kFailed) << "the last run's state, caption and all";
}

TEST(RunControlTest, TheEndShowsTheTimeSinceStartAndAFailure) {
  FakeChecks fake;
  RunControl control;
  ASSERT_EQ(control.Start(1000, "a.db", "a.mdb", fake.Checks()).kind, Kind::kRun);
  // 62000 - 1000 = 61000 ms, shown as 61.00 with the separator passed last. The time stays in
  // seconds and is not split into minutes.
  RunEnd end = control.End(62000, true, ErrorKind::kOther, "", ".");
  EXPECT_EQ(end.caption, "转换完成使用61.00s");
  EXPECT_TRUE(end.failure_message.empty());
  EXPECT_EQ(control.State(), RunState::kDone);
  EXPECT_TRUE(control.Enabled().start);

  // Across a wrap of the tick, with the user's separator.
  const uint32_t before_wrap = static_cast<uint32_t>((uint64_t{1} << 32) - 296);
  // The same control starts again straight from kDone, with no reset in between. The start tick is
  // 2^32 - 296 and the end tick 704, so unsigned 32-bit subtraction gives 296 + 704 = 1000 ms,
  // shown as 1,00. Signed or wider arithmetic would give a wrong time.
  ASSERT_EQ(control.Start(before_wrap, "a.db", "a.mdb", fake.Checks()).kind, Kind::kRun);
  end = control.End(704, false, ErrorKind::kDiskFull, "ok_song, row 3: disk full\x1b[2J", ",");
  EXPECT_EQ(end.caption, "转换失败使用1,00s");
  // The escape byte in the detail comes out as the four characters \x1b, while the line break
  // between sentence and detail stays a real one.
  EXPECT_EQ(end.failure_message,
            FailureSentence(ErrorKind::kDiskFull) + "\n转换失败：ok_song, row 3: disk full\\x1b[2J")
      << "the detail made printable";
  EXPECT_EQ(control.State(), RunState::kFailed);
}

TEST(RunControlTest, ClosingAsksOnlyWhileTheJobRuns) {
  FakeChecks fake;
  {
    RunControl idle;
    // The argument says whether the job is still running. With false there is no question, and
    // Close itself moves the control to kClosing.
    const CloseDecision decision = idle.Close(false);
    EXPECT_FALSE(decision.ask);
    EXPECT_EQ(idle.State(), RunState::kClosing);
    EXPECT_EQ(idle.Start(1, "a.db", "a.mdb", fake.Checks()).kind, Kind::kIgnored);
  }
  {
    RunControl running;
    ASSERT_EQ(running.Start(1, "a.db", "a.mdb", fake.Checks()).kind, Kind::kRun);
    // Closing during a job takes two steps: Close only asks, and CloseAnswered brings the
    // decision. Its result tells the caller whether to go on closing.
    CloseDecision decision = running.Close(true);
    EXPECT_TRUE(decision.ask);
    EXPECT_EQ(decision.question, "转换尚未完成，确定要退出吗？");
    EXPECT_EQ(running.State(), RunState::kRunning) << "nothing changes while asking";
    EXPECT_FALSE(running.CloseAnswered(false));
    EXPECT_EQ(running.State(), RunState::kRunning) << "No keeps the run";

    // A No leaves nothing behind, so a later attempt to close asks again.
    decision = running.Close(true);
    ASSERT_TRUE(decision.ask);
    EXPECT_TRUE(running.CloseAnswered(true));
    EXPECT_EQ(running.State(), RunState::kClosing);
    EXPECT_FALSE(running.Enabled().start);
    // The cancelled run's end, should the view see it, shows nothing.
    const RunEnd end = running.End(2, false, ErrorKind::kCancelled, "cancelled", ".");
    EXPECT_TRUE(end.caption.empty());
    EXPECT_TRUE(end.failure_message.empty());
    EXPECT_EQ(running.State(), RunState::kClosing);
  }
  {
    // The job has ended, its last messages not yet shown: nothing to lose.
    RunControl ending;
    ASSERT_EQ(ending.Start(1, "a.db", "a.mdb", fake.Checks()).kind, Kind::kRun);
    // The control has not seen End and still counts as running, yet it does not ask: the argument
    // decides, not the state.
    EXPECT_FALSE(ending.Close(false).ask);
    EXPECT_EQ(ending.State(), RunState::kClosing);
  }
  {
    // The run ends while the question is up, and the answer is No.
    RunControl ended;
    ASSERT_EQ(ended.Start(1, "a.db", "a.mdb", fake.Checks()).kind, Kind::kRun);
    ASSERT_TRUE(ended.Close(true).ask);
    // End takes effect while the question is open and moves the state to kDone. The No that
    // follows must keep that state; putting back kRunning would leave Start disabled with no run
    // to end it.
    ended.End(2, true, ErrorKind::kOther, "", ".");
    EXPECT_FALSE(ended.CloseAnswered(false));
    EXPECT_EQ(ended.State(), RunState::kDone);
    EXPECT_TRUE(ended.Enabled().start);
  }
}

// The library's checks on real files: a directory or nothing is no file, a
// link counts by its target; an Access file is not a catalogue.
TEST(DefaultStartChecksTest, LookAtTheFileSystem) {
  const test_support::ScratchFolder dir("run-control");
  const std::string folder = dir.path().string();
  // The length is given because the text holds a NUL: 15 characters, the NUL that completes
  // SQLite's 16-byte header, and one more byte make 17. Without it the string would stop before
  // the NUL.
  dir.Write("catalogue.db", std::string("SQLite format 3\0x", 17));
  // This literal begins with a NUL, so without the length the file would be empty. 4 bytes, the 15
  // of the name and a closing NUL make 20.
  dir.Write("swapped.db", std::string("\0\1\0\0Standard Jet DB\0", 20));
  std::filesystem::create_directory(folder + "/folder.db");

  const StartChecks checks = DefaultStartChecks();
  // Windows paths are refused where they name no file of this computer.
  EXPECT_NE(checks.refuse_windows_paths, platform::PathsAreWindowsPaths());
  EXPECT_TRUE(checks.file_exists(folder + "/catalogue.db"));
  EXPECT_FALSE(checks.file_exists(folder + "/folder.db"));
  EXPECT_FALSE(checks.file_exists(folder + "/missing.db"));
  EXPECT_FALSE(checks.file_exists(""));
  EXPECT_TRUE(checks.target_is_catalogue(folder + "/catalogue.db"));
  EXPECT_FALSE(checks.target_is_catalogue(folder + "/swapped.db"));
  EXPECT_TRUE(checks.target_can_be_replaced(folder + "/catalogue.db"));
  EXPECT_FALSE(checks.target_can_be_replaced(folder + "/folder.db"));
  EXPECT_FALSE(checks.target_is_locked(folder + "/catalogue.db"));

  EXPECT_TRUE(checks.target_folder_is_writable(folder + "/catalogue.db"));
  EXPECT_TRUE(checks.target_folder_is_writable(folder + "/folder.db"));

  // The real checks together with Start: swapped.db exists, can be replaced and is not locked, so
  // the refusal comes from the last check. Song.mdb is never created, which does not matter for a
  // refusal over the target.
  RunControl control;
  const StartDecision decision =
      control.Start(1, folder + "/swapped.db", folder + "/Song.mdb", checks);
  EXPECT_EQ(decision.kind, Kind::kRefused);
  EXPECT_EQ(decision.refusal, kNotACatalogueMessage);
}

TEST(DefaultStartChecksTest, ALinkCountsWhenItsTargetExists) {
  const test_support::ScratchFolder dir("run-control");
  const std::string folder = dir.path().string();
  dir.Write("catalogue.db", std::string("SQLite format 3\0x", 17));
  std::filesystem::create_symlink(folder + "/catalogue.db", folder + "/link.db");
  // create_symlink does not need its target to exist, so this makes a link that leads nowhere.
  // file_exists must follow the link and say no, although the folder does hold an entry of that
  // name.
  std::filesystem::create_symlink(folder + "/nowhere.db", folder + "/dangling.db");
  const StartChecks checks = DefaultStartChecks();
  EXPECT_TRUE(checks.file_exists(folder + "/link.db"));
  EXPECT_FALSE(checks.file_exists(folder + "/dangling.db"));
}

}  // namespace
}  // namespace ktvcat::app::core
