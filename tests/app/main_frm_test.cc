// Tests of the window: its controls, geometry, texts and tab order; runs with
// the real job on a generated catalogue and with fake jobs; the locked target,
// failures, browsing and closing during a run.

#include "app/main_frm.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/window_texts.h"
#include "app/failure_message.h"
#include "app/windows_path.h"
#include "conversion/base/error.h"
#include "conversion/target/target_lock.h"
#include "gui_test_support.h"
#include "mdbgen/mdb_writer.h"

namespace ktvcat::app {
namespace {

using test_support::RunEventsUntil;

// The literals in this file are UTF-8 bytes, and the controls hold QString. Decoding explicitly
// here makes the Chinese texts compare character by character.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Returns void because a fatal gtest assertion needs that. A failure here leaves this helper but
// not the calling test, which goes on with the file missing or incomplete. An existing file at the
// path is replaced by the new bytes.
void WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes), bytes.size());
}

// A file that cannot be opened yields a marker text instead of empty bytes, so it cannot pass for
// an empty file and the failed comparison names the path.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<cannot read " + path.toUtf8() + ">";
  return file.readAll();
}

// The caption pattern with "%f" as a number with two decimals in the
// decimal separator of the system locale.
QRegularExpression CaptionPattern(const char* pattern) {
  // The decimal point is escaped because in many locales it is ".", which a pattern would take for
  // any character. With ".", the number part is \d+\.\d\d: it matches 61.00 but not 61.0.
  const QString number = QStringLiteral("\\d+") +
                         QRegularExpression::escape(QLocale::system().decimalPoint()) +
                         QStringLiteral("\\d\\d");
  // The pattern is split at "%f" before it is escaped, since escaping would put a backslash before
  // the percent sign and the placeholder would no longer be found. Joining the escaped parts with
  // the number puts it back where "%f" stood, and the anchors make the whole caption count.
  QStringList parts = Utf8(pattern).split(QStringLiteral("%f"));
  for (QString& part : parts) part = QRegularExpression::escape(part);
  return QRegularExpression(QStringLiteral("^") + parts.join(number) + QStringLiteral("$"));
}

// Failures come back as negative numbers that name the step: -1 for opening, -2 for preparing, -3
// for stepping. No row count is negative, so a comparison with a real count fails and shows which
// step went wrong. A table name cannot be bound as an SQL parameter, so it is joined into the
// text.
int64_t CountRows(const std::string& database, const std::string& table) {
  sqlite3* raw = nullptr;
  const int opened = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // Takes ownership before the result is checked, because SQLite usually hands out a handle even
  // when opening fails, and that handle must be closed too. A null handle is not passed to the
  // deleter.
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  if (opened != SQLITE_OK) return -1;
  sqlite3_stmt* raw_statement = nullptr;
  const std::string sql = "SELECT count(*) FROM " + table;
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw_statement, nullptr) != SQLITE_OK) {
    return -2;
  }
  // Declared after the database so that it is destroyed first: sqlite3_close refuses to close a
  // connection that still has an unfinalized statement.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw_statement,
                                                                       sqlite3_finalize);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return -3;
  return sqlite3_column_int64(statement.get(), 0);
}

// A file a run may replace: it starts as an SQLite database does.
QByteArray OldCatalogue() { return QByteArray("SQLite format 3\0an older catalogue", 34); }

// Records what a form would have shown or asked. The services capture this fixture, so a form must
// not outlive it; the tests keep their forms as locals. gtest builds a new fixture for each test,
// so the records start empty, but a test that loops over cases has to clear shown_ itself.
class FormTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an unusable
  // folder.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  QString PathOf(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }

  // Services with every outside effect recorded; the job is `job`.
  FormServices Services(std::function<ConversionResult(const ConversionOptions&)> job) {
    // Starts from the default services and replaces the job and the two dialogs, so no modal box
    // waits for a person. The lock check, the replace check and the tick count stay the defaults
    // unless a test overrides them on the returned object.
    FormServices services = DefaultFormServices();
    services.run_conversion = std::move(job);
    services.show_message = [this](QWidget*, const QString& text) { shown_.push_back(text); };
    // The answer is read when the question is asked, not when the services are built, so a test
    // can change answer_yes_ between two attempts to close the same form.
    services.ask_yes_no = [this](QWidget*, const QString& question) {
      questions_.push_back(question);
      return answer_yes_;
    };
    return services;
  }

  // Replaces the fields' initial texts, Windows paths that Start refuses, by
  // paths in the test's folder where nothing exists yet.
  void UseLocalPaths(TForm1& form) const {
    // A field that the test has already set is left alone. A test can therefore choose the target
    // itself and still call this to fill in the source.
    if (form.edtSQLite->text() == Utf8("r:\\song.db")) form.edtSQLite->setText(PathOf("song.db"));
    if (form.edtMdb->text() == Utf8("e:\\Ok\\Song.mdb")) form.edtMdb->setText(PathOf("Song.mdb"));
  }

  // Clicks Start (on local paths) and runs the event loop until Start is enabled again.
  void RunToTheEnd(TForm1& form) const {
    UseLocalPaths(form);
    form.btnStart->click();
    // Start doubles as the signal that the run is over. A refused run leaves it enabled, so the
    // wait then returns at once and this helper serves refusals as well as full runs.
    ASSERT_TRUE(RunEventsUntil([&] { return form.btnStart->isEnabled(); }));
  }

  // Writes a generated catalogue with `songs` songs and returns its path.
  QString Catalogue(int64_t songs) {
    // The name is fixed, so a test has one such catalogue; a test that needs a second file copies
    // it under another name.
    const QString path = PathOf("catalogue.mdb");
    mdbgen::CatalogueOptions options;
    options.songs = songs;
    options.seed = 7;
    mdbgen::WriteCatalogue(options, QFile::encodeName(path).toStdString());
    return path;
  }

  QTemporaryDir dir_;
  // The texts of the message boxes in the order they were shown. Empty after a run means that
  // neither a refusal nor a failure was reported.
  std::vector<QString> shown_;
  std::vector<QString> questions_;
  // No is the default, so a question that a test did not expect keeps the window open and close()
  // returns false.
  bool answer_yes_ = false;
};

// A job that sends `messages` and ends, or throws `error` when it is not empty.
std::function<ConversionResult(const ConversionOptions&)> FakeJob(
    std::vector<ProgressMessage> messages, std::string error = {},
    ErrorKind kind = ErrorKind::kOther) {
  // Captures by copy because the job runs later, on the task's thread, when the arguments of
  // FakeJob are gone. The messages go out before the error is thrown, so a failing job can still
  // have shown progress.
  return [messages, error, kind](const ConversionOptions& options) {
    for (const ProgressMessage& message : messages) options.progress->Send(message);
    if (!error.empty()) throw ConversionError(error, kind);
    return ConversionResult{};
  };
}

TEST_F(FormTest, ControlsHaveTheirNamesTypesTextsAndDesignedPlaces) {
  TForm1 form(Services(FakeJob({})));
  EXPECT_EQ(form.objectName(), "Form1");
  EXPECT_EQ(form.windowTitle(), "Form1");
  EXPECT_EQ(form.size(), QSize(454, 337));
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));

  // `type` is compared through inherits(), so a control of a derived class passes too. The
  // rectangles are x, y, width and height within the window.
  struct Case {
    const char* name;
    const char* type;
    QRect geometry;
    const char* text;
  };
  const Case cases[] = {
      {"Label1", "QLabel", QRect(12, 8, 67, 13), "SQLite文件："},
      {"edtSQLite", "QLineEdit", QRect(81, 5, 224, 21), "r:\\song.db"},
      {"SpeedButton1", "QToolButton", QRect(311, 4, 31, 22), "打开"},
      {"Label2", "QLabel", QRect(12, 35, 56, 13), "mdb文件："},
      {"edtMdb", "QLineEdit", QRect(81, 32, 224, 21), "e:\\Ok\\Song.mdb"},
      {"SpeedButton2", "QToolButton", QRect(311, 31, 31, 22), "打开"},
      {"btnStart", "QPushButton", QRect(362, 5, 75, 25), "开始"},
      {"mmLog", "QPlainTextEdit", QRect(-1, 64, 452, 271), "Memo1"},
  };
  for (const Case& c : cases) {
    // Looks the control up by its object name rather than through the form's member, so the name
    // given to the Qt object is tested as well.
    QWidget* control = form.findChild<QWidget*>(QString::fromUtf8(c.name));
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_TRUE(control->inherits(c.type)) << c.name;
    EXPECT_EQ(control->geometry(), c.geometry) << c.name;
    QString text;
    // These classes share no common text accessor, so each is tried in turn. A control that fits
    // none of them leaves the text empty, which fails the comparison because every expected text
    // has characters.
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(control)) text = edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control)) text = button->text();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(control)) text = memo->toPlainText();
    EXPECT_EQ(text, Utf8(c.text)) << c.name;
    EXPECT_EQ(control->font(), form.font()) << c.name << " uses the window's font";
  }
  EXPECT_NE(form.findChild<TaskMonitor*>("OmniEventMonitor1"), nullptr);
  EXPECT_NE(form.findChild<QFileDialog*>("OpenDialog1"), nullptr);

  EXPECT_EQ(form.mmLog->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(form.mmLog->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(form.mmLog->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(form.mmLog->isReadOnly());
  EXPECT_EQ(form.SpeedButton1->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(form.SpeedButton2->focusPolicy(), Qt::NoFocus);
  EXPECT_TRUE(form.btnStart->isEnabled());
}

// Hovering over Start explains the window's pace; the caption and the memo
// stay as they were.
TEST_F(FormTest, StartsTooltipExplainsThePace) {
  TForm1 form(Services(FakeJob({})));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.btnStart->toolTip(), Utf8(core::kStartToolTip));
  const QPoint middle = form.btnStart->rect().center();
  // The tooltip event is sent directly instead of moving the mouse, so the test depends neither on
  // the pointer's position nor on the hover delay.
  QHelpEvent hover(QEvent::ToolTip, middle, form.btnStart->mapToGlobal(middle));
  QApplication::sendEvent(form.btnStart, &hover);
  ASSERT_TRUE(RunEventsUntil([] { return QToolTip::isVisible(); }));
  EXPECT_EQ(QToolTip::text(), Utf8(core::kStartToolTip));
  EXPECT_TRUE(QToolTip::text().contains(Utf8("ktvcat convert")));
  EXPECT_EQ(form.windowTitle(), "Form1");
  EXPECT_EQ(form.mmLog->toPlainText(), "Memo1");
  // The tooltip belongs to the whole application, not to this form. Left visible, it could satisfy
  // the visibility check of a later test in the same process.
  QToolTip::hideText();
}

TEST_F(FormTest, FontIsTahomaElevenPixelsWithAFaceForTheChineseTexts) {
  TForm1 form(Services(FakeJob({})));
  const QFont font = form.font();
  // pixelSize() is -1 for a font whose size was set in points, so this also requires the size to
  // be given in pixels.
  EXPECT_EQ(font.pixelSize(), 11);
  ASSERT_FALSE(font.families().isEmpty());
  EXPECT_EQ(font.families().first(), "Tahoma");
  // Among the faces asked for, one is installed and writes Simplified Chinese.
  bool chinese = false;
  // The list holds the families asked for, and Qt accepts names that are not installed. Each one
  // is therefore looked up in the font database before its writing systems count.
  for (const QString& family : font.families()) {
    chinese = chinese ||
              (QFontDatabase::hasFamily(family) &&
               QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese));
  }
  EXPECT_TRUE(chinese) << "no installed face for the Chinese texts (fonts-wqy-microhei)";
}

// The package depends on fonts-wqy-microhei or fonts-noto-cjk: with either
// (and no Tahoma, as on Debian), the face chosen for the controls is that
// font, and it holds every character of their texts, so no label shows boxes.
TEST_F(FormTest, TheControlsRenderInThePackagedChineseFont) {
  TForm1 form(Services(FakeJob({})));
  const QStringList packaged = {QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC")};
  const QList<QWidget*> controls = {form.Label1, form.Label2, form.btnStart, form.SpeedButton1};
  // Debian has no Tahoma; where one is installed it would be chosen instead.
  ASSERT_FALSE(QFontDatabase::hasFamily(QStringLiteral("Tahoma")));
  // QFontInfo reports the font that Qt really matched, while control->font() still names the
  // requested one. Only the former can show that a packaged face is in use.
  for (QWidget* control : controls) {
    const QFontInfo chosen(control->font());
    EXPECT_TRUE(packaged.contains(chosen.family())) << chosen.family().toStdString();
    const QFontMetrics metrics(control->font());
    // The text is read as a Qt property because labels and buttons both have one of that name,
    // which spares a cast per class. The failure sentence and the locked message are added so that
    // characters outside the captions are covered as well.
    QString text = control->property("text").toString();
    text += FailureSentence(ErrorKind::kUnusableColumnType) + Utf8(TForm1::kLockedMessage);
    for (const QChar character : text) {
      EXPECT_TRUE(metrics.inFont(character))
          << chosen.family().toStdString() << " lacks " << QString(character).toStdString();
    }
  }
}

TEST_F(FormTest, MemoFollowsAllEdgesAndStartTheTopRightWhenResized) {
  TForm1 form(Services(FakeJob({})));
  form.show();
  struct Case {
    QSize client;
    QRect start;
    QRect memo;
  };
  // Start keeps its left edge 92 pixels from the window's right edge: 700 - 92 = 608, 454 - 92 =
  // 362, 500 - 92 = 408. The memo is always 2 pixels narrower and 66 lower than the window: 698 by
  // 434 for 700 by 500. The sizes grow, return to the designed one and grow again on the same
  // form, so an error that builds up over several resizes would show.
  const Case cases[] = {
      {QSize(700, 500), QRect(608, 5, 75, 25), QRect(-1, 64, 698, 434)},
      {QSize(454, 337), QRect(362, 5, 75, 25), QRect(-1, 64, 452, 271)},
      {QSize(500, 400), QRect(408, 5, 75, 25), QRect(-1, 64, 498, 334)},
  };
  for (const Case& c : cases) {
    form.resize(c.client);
    ASSERT_TRUE(RunEventsUntil([&] { return form.size() == c.client; }));
    EXPECT_EQ(form.btnStart->geometry(), c.start) << c.client.width();
    EXPECT_EQ(form.mmLog->geometry(), c.memo) << c.client.width();
    // The controls on the left have no part in the resizing and must keep their designed places at
    // each size.
    EXPECT_EQ(form.edtSQLite->geometry(), QRect(81, 5, 224, 21));
    EXPECT_EQ(form.SpeedButton2->geometry(), QRect(311, 31, 31, 22));
  }
}

TEST_F(FormTest, TabMovesStartMemoTargetSourceAndRound) {
  TForm1 form(Services(FakeJob({})));
  form.show();
  form.activateWindow();
  // Qt has a focus widget only while one of its windows is active, so without this wait
  // focusWidget() could be null and the key clicks would have no receiver.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_EQ(QApplication::focusWidget(), form.btnStart) << "Start has the focus first";
  // The list ends with the control that had the focus at the start, which proves that the order
  // closes into a ring. Each key goes to the control reached by the previous one, so a wrong step
  // also upsets those after it.
  const QWidget* expected[] = {form.mmLog, form.edtSQLite, form.edtMdb, form.btnStart};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
  }
  EXPECT_EQ(form.mmLog->toPlainText(), "Memo1") << "Tab moved on instead of typing a tab";
}

TEST_F(FormTest, ProgressMessageReplacesTheWholeMemoText) {
  TForm1 form(Services(FakeJob({})));
  const BackgroundTask task("HelloWorld", {});
  struct Case {
    uint16_t id;
    const char* text;
    const char* memo;
  };
  // The ids include both ends of the 16-bit range, and the last text has a tab of its own, which
  // must survive beside the one that separates id and text. One form serves all the cases, so
  // "0\t" directly after a long text shows that the old text is replaced and not appended to.
  const Case cases[] = {
      {7, "abc", "7\tabc"},
      {65535, "歌手甲 月亮代表我的心", "65535\t歌手甲 月亮代表我的心"},
      {0, "", "0\t"},
      {12, "A\tB", "12\tA\tB"},
  };
  for (const Case& c : cases) {
    // Calls the handler directly, with no job and no event loop, so the memo can be checked on the
    // next line.
    form.OmniEventMonitor1TaskMessage(task, {c.id, c.text});
    EXPECT_EQ(form.mmLog->toPlainText(), Utf8(c.memo));
  }
}

// Two messages are sent and only the second may remain. The test also fixes the order at the end
// of a run: the last message reaches the memo before Start is enabled again.
TEST_F(FormTest, RunWithAJobThatSendsSevenAbcEndsWithExactlyThatLine) {
  TForm1 form(Services(FakeJob({{1, "first"}, {7, "abc"}})));
  RunToTheEnd(form);
  EXPECT_EQ(form.mmLog->toPlainText(), "7\tabc");
  EXPECT_TRUE(CaptionPattern(TForm1::kDoneCaption).match(form.windowTitle()).hasMatch())
      << form.windowTitle().toStdString();
  EXPECT_TRUE(shown_.empty());
}

TEST_F(FormTest, StartHandsThePathsAndTheWindowsPausesToTheJob) {
  std::optional<ConversionOptions> seen;
  TForm1 form(Services([&seen](const ConversionOptions& options) {
    seen = options;
    return ConversionResult{};
  }));
  form.edtSQLite->setText(PathOf("目标.db"));
  form.edtMdb->setText(PathOf("歌库.mdb"));
  form.btnStart->click();
  // No events are processed between the click and these two checks, so they see the state that
  // click() itself left behind.
  EXPECT_FALSE(form.btnStart->isEnabled()) << "Start is disabled while the run is under way";
  EXPECT_TRUE(form.OmniEventMonitor1->HasTask());
  ASSERT_TRUE(RunEventsUntil([&] { return form.btnStart->isEnabled(); }));
  ASSERT_TRUE(seen.has_value());  // written on the task's thread, joined before the end
  EXPECT_EQ(seen->target_path, PathOf("目标.db").toStdString());
  EXPECT_EQ(seen->source_path, PathOf("歌库.mdb").toStdString());
  // The window asks for a pause of 1 ms per song row. Tests that must catch a run in progress rely
  // on this: 5000 songs take at least five seconds.
  EXPECT_EQ(seen->song_row_pause, std::chrono::milliseconds(1));
  EXPECT_NE(seen->progress, nullptr);
  EXPECT_NE(seen->cancel, nullptr);
  EXPECT_FALSE(form.OmniEventMonitor1->HasTask());
}

TEST_F(FormTest, CaptionIsTimedAcrossAWrapOfTheTick) {
  FormServices services = Services(FakeJob({{1, "x"}}));
  // The run starts 296 ms before the 32-bit counter wraps and ends 704 ms after it. Unsigned
  // subtraction gives 296 + 704 = 1000 ms, hence 1.00 in the caption; a signed or widened
  // difference would come out negative.
  std::vector<uint32_t> ticks = {static_cast<uint32_t>((uint64_t{1} << 32) - 296), 704};
  // Hands out one prepared value per call, and a run reads the tick twice, at its start and at its
  // end. The list must hold a value for each call, since front() on an empty vector is undefined.
  // It is captured by reference, so it has to be declared before the form.
  services.tick_count = [&ticks] {
    const uint32_t tick = ticks.front();
    ticks.erase(ticks.begin());
    return tick;
  };
  TForm1 form(std::move(services));
  RunToTheEnd(form);
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(form.windowTitle(),
            Utf8("转换完成使用1") + QLocale::system().decimalPoint() + QStringLiteral("00s"));
}

TEST_F(FormTest, SecondRunKeepsTheFirstCaptionUntilItEnds) {
  std::promise<void> release;
  // A std::function needs a callable that can be copied, and a plain std::future cannot be, so the
  // job captures a shared one.
  std::shared_future<void> released = release.get_future().share();
  int runs = 0;
  FormServices services = Services([&runs, released](const ConversionOptions&) {
    // The first run passes straight through; the second waits here until the test releases it,
    // which gives the test time to look at the window in mid-run.
    if (++runs == 2) released.wait();
    return ConversionResult{};
  });
  // Two values per run: 62000 - 1000 = 61000 ms shows as 61.00, with no split into minutes, and
  // 100250 - 100000 = 250 ms shows as 0.25.
  std::vector<uint32_t> ticks = {1000, 62000, 100000, 100250};
  services.tick_count = [&ticks] {
    const uint32_t tick = ticks.front();
    ticks.erase(ticks.begin());
    return tick;
  };
  TForm1 form(std::move(services));
  const QString point = QLocale::system().decimalPoint();
  RunToTheEnd(form);
  EXPECT_EQ(form.windowTitle(), Utf8("转换完成使用61") + point + "00s");

  UseLocalPaths(form);
  // Clicks directly instead of calling RunToTheEnd, which would wait for an end that cannot come
  // before the release below.
  form.btnStart->click();
  EXPECT_FALSE(form.btnStart->isEnabled());
  // Lets the window handle whatever the start has queued, so a caption changed at the start
  // instead of the end would be noticed.
  QCoreApplication::processEvents();
  EXPECT_EQ(form.windowTitle(), Utf8("转换完成使用61") + point + "00s");
  release.set_value();
  ASSERT_TRUE(RunEventsUntil([&] { return form.btnStart->isEnabled(); }));
  EXPECT_EQ(form.windowTitle(), Utf8("转换完成使用0") + point + "25s");
}

TEST_F(FormTest, ExistingTargetIsCheckedBeforeTheRun) {
  const QByteArray catalogue = OldCatalogue();
  struct Case {
    const char* what;
    const QByteArray* bytes;  // the file at the target; null: none
    bool make_directory;
    bool replaceable;     // what the replace check answers
    bool locked;          // what the lock check answers
    bool asked;           // the replace check is consulted
    const char* refusal;  // the message box instead of a run; null: the run starts
  };
  // The length is given because the bytes contain zeros, at which a plain C string would end: 4 +
  // 15 + 1 = 20.
  const QByteArray access_file("\0\1\0\0Standard Jet DB\0", 20);
  const QByteArray empty;
  const char* locked = TForm1::kLockedMessage;
  const char* foreign = TForm1::kNotACatalogueMessage;
  // The checks are independent of each other. A new target is not put to the replace check but
  // still to the lock check, so it can be refused as locked. The Access file may be replaced and
  // is not locked, yet its contents get it refused. The directory has `replaceable` false and
  // still runs, because that check is not consulted for it.
  const Case cases[] = {
      {"no file", nullptr, false, false, false, false, nullptr},
      {"a directory is no file", nullptr, true, false, false, false, nullptr},
      {"a catalogue that can be replaced", &catalogue, false, true, false, true, nullptr},
      {"an empty file", &empty, false, true, false, true, nullptr},
      {"a locked file", &catalogue, false, false, false, true, locked},
      {"a target another run writes", &catalogue, false, true, true, true, locked},
      {"a new target another run writes", nullptr, false, true, true, false, locked},
      {"an Access file", &access_file, false, true, false, true, foreign},
  };
  int index = 0;
  for (const Case& c : cases) {
    shown_.clear();
    // A fresh name for each case keeps the file or directory of an earlier case from deciding a
    // later one.
    const QString target = PathOf("target") + QString::number(index++);
    if (c.bytes != nullptr) WriteBytes(target, *c.bytes);
    if (c.make_directory) {
      ASSERT_TRUE(QDir().mkdir(target));
    }
    bool ran = false;
    std::vector<std::string> asked;
    FormServices services = Services([&ran](const ConversionOptions&) {
      ran = true;
      return ConversionResult{};
    });
    services.target_can_be_replaced = [&](const std::string& path) {
      asked.push_back(path);
      return c.replaceable;
    };
    services.target_is_locked = [&](const std::string&) { return c.locked; };
    TForm1 form(std::move(services));
    form.edtSQLite->setText(target);
    UseLocalPaths(form);
    form.btnStart->click();
    ASSERT_TRUE(RunEventsUntil([&] { return form.btnStart->isEnabled(); })) << c.what;
    EXPECT_EQ(ran, c.refusal == nullptr) << c.what;
    EXPECT_EQ(asked.size(), c.asked ? 1u : 0u) << c.what;
    if (c.asked && !asked.empty()) {
      EXPECT_EQ(asked[0], target.toStdString()) << c.what;
    }
    if (c.refusal == nullptr) {
      EXPECT_TRUE(shown_.empty()) << c.what;
      EXPECT_TRUE(CaptionPattern(TForm1::kDoneCaption).match(form.windowTitle()).hasMatch());
    } else {
      ASSERT_EQ(shown_.size(), 1u) << c.what;
      EXPECT_EQ(shown_[0], Utf8(c.refusal)) << c.what;
      EXPECT_EQ(form.windowTitle(), "Form1") << "no run, no caption";
      EXPECT_FALSE(form.OmniEventMonitor1->HasTask());
      if (c.bytes != nullptr) {
        EXPECT_EQ(ReadBytes(target), *c.bytes) << c.what;
      }
    }
  }
  EXPECT_EQ(Utf8(TForm1::kNotACatalogueMessage),
            Utf8("目标文件不是SQLite数据库，不能覆盖，请换一个文件。"));
}

TEST_F(FormTest, WindowsPathsAreRefusedAndNothingIsCreated) {
  struct Case {
    const char* target;  // relative paths: they resolve in the working folder
    const char* source;
    const char* field;  // the field named in the refusal
  };
  // When both fields hold Windows paths, as in the first case, the refusal names the target. The
  // source is named when the target is acceptable, as in the third. A drive letter with forward
  // slashes, a backslash without a drive, and a bare drive are each enough for a refusal.
  const Case cases[] = {
      {"r:\\song.db", "e:\\Ok\\Song.mdb", "SQLite文件“r:\\song.db”"},  // the initial texts
      {"C:/ktv/song.db", "Song.mdb", "SQLite文件“C:/ktv/song.db”"},
      {"song.db", "ok\\Song.mdb", "mdb文件“ok\\Song.mdb”"},
      {"r:", "Song.mdb", "SQLite文件“r:”"},
  };
  const QString previous = QDir::currentPath();
  // On this system such a text is also a valid relative file name. Working inside the test's
  // folder means that anything created by mistake lands where the check after the loop finds it.
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  for (const Case& c : cases) {
    shown_.clear();
    bool ran = false;
    TForm1 form(Services([&ran](const ConversionOptions&) {
      ran = true;
      return ConversionResult{};
    }));
    form.edtSQLite->setText(Utf8(c.target));
    form.edtMdb->setText(Utf8(c.source));
    form.btnStart->click();
    EXPECT_TRUE(form.btnStart->isEnabled()) << c.target;
    EXPECT_FALSE(form.OmniEventMonitor1->HasTask()) << c.target;
    EXPECT_FALSE(ran) << c.target;
    ASSERT_EQ(shown_.size(), 1u) << c.target;
    EXPECT_TRUE(shown_[0].startsWith(Utf8(c.field))) << shown_[0].toStdString();
    EXPECT_TRUE(shown_[0].contains(Utf8("请点“打开”选择这台电脑上的文件"))) << c.target;
    EXPECT_EQ(form.edtSQLite->text(), Utf8(c.target)) << "the field keeps its text";
  }
  // The working folder belongs to the whole process and the test's folder is deleted with the
  // fixture, so the previous one is restored for the tests that follow.
  EXPECT_TRUE(QDir::setCurrent(previous));
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
      << "nothing is created";

  // A name with a colon after its second character is an ordinary file here.
  EXPECT_FALSE(IsWindowsOnlyPath(QStringLiteral("/srv/ktv/a:b.db")));
  // The colon counts as a drive mark in second place, as in "r:", but not here in fifth place. An
  // empty text is no Windows path, while a network path is one without any drive letter.
  EXPECT_FALSE(IsWindowsOnlyPath(QStringLiteral("song:1.db")));
  EXPECT_FALSE(IsWindowsOnlyPath(QString()));
  EXPECT_TRUE(IsWindowsOnlyPath(QStringLiteral("\\\\server\\share\\Song.mdb")));
}

TEST_F(FormTest, RealChecksRefuseAnAccessFileAndATargetAnotherRunWrites) {
  const QString source = Catalogue(5);
  const QString access_target = PathOf("swapped.mdb");
  QFile::copy(source, access_target);
  const QString locked_target = PathOf("song.db");
  WriteBytes(locked_target, OldCatalogue());
  // Held until the end of the test, so the form meets a target that is already locked, here by the
  // same process. Unlike the table-driven test above, this one leaves the form's own lock and
  // replace checks in place.
  const TargetLock other_run(QFile::encodeName(locked_target).toStdString(), "song.db", false,
                             nullptr);
  const std::pair<QString, const char*> cases[] = {
      {access_target, TForm1::kNotACatalogueMessage},
      {locked_target, TForm1::kLockedMessage},
  };
  for (const auto& [target, message] : cases) {
    shown_.clear();
    const QByteArray before = ReadBytes(target);
    TForm1 form(Services(RunConversion));
    form.edtSQLite->setText(target);
    form.edtMdb->setText(source);
    RunToTheEnd(form);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], Utf8(message));
    EXPECT_EQ(ReadBytes(target), before);
  }
}

TEST_F(FormTest, FailingJobShowsItsMessageAndEnablesStart) {
  TForm1 form(Services(FakeJob({{3, "three"}}, "ok_song, row 3: database or disk is full")));
  RunToTheEnd(form);
  ASSERT_EQ(shown_.size(), 1u);
  // The box holds the sentence for the kind of error, a line break, and then the detail exactly as
  // the job threw it.
  EXPECT_EQ(shown_[0], FailureSentence(ErrorKind::kOther) +
                           Utf8("\n转换失败：ok_song, row 3: database or disk is full"));
  EXPECT_TRUE(CaptionPattern(TForm1::kFailedCaption).match(form.windowTitle()).hasMatch())
      << form.windowTitle().toStdString();
  EXPECT_EQ(form.mmLog->toPlainText(), "3\tthree") << "the memo keeps the last progress line";
  EXPECT_TRUE(form.btnStart->isEnabled());
}

TEST_F(FormTest, FailureOfAKnownKindIsExplainedInChineseBeforeItsDetail) {
  TForm1 form(Services(FakeJob({},
                               "ok_song, row 3: database or disk is full (No space left on "
                               "device)",
                               ErrorKind::kDiskFull)));
  RunToTheEnd(form);
  ASSERT_EQ(shown_.size(), 1u);
  // The sentence is written out instead of taken from FailureSentence, so a change to its wording
  // fails here.
  EXPECT_EQ(shown_[0], Utf8("磁盘空间不足，请腾出空间后再试。原有的SQLite文件保持不变。\n"
                            "转换失败：ok_song, row 3: database or disk is full (No space left "
                            "on device)"));
}

TEST_F(FormTest, FailureBeforeTheFirstMessageLeavesTheMemoAsItWas) {
  TForm1 form(Services(FakeJob({}, "cannot open the source")));
  RunToTheEnd(form);
  // Progress messages are what rewrites the memo; a failure goes to the box and the caption, so
  // the designed text is still there.
  EXPECT_EQ(form.mmLog->toPlainText(), "Memo1");
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0],
            FailureSentence(ErrorKind::kOther) + Utf8("\n转换失败：cannot open the source"));
}

TEST_F(FormTest, RealJobOnAFixtureCatalogueBuildsTheTarget) {
  const QString source = Catalogue(300);
  const QString target = PathOf("song.db");
  WriteBytes(target, OldCatalogue());
  ConversionResult result;
  // Wraps the real job to keep its result, which the form does not hand to the test. It is written
  // on the task's thread and read after the run has ended.
  FormServices services = Services([&result](const ConversionOptions& options) {
    result = RunConversion(options);
    return result;
  });
  TForm1 form(std::move(services));
  form.edtSQLite->setText(target);
  form.edtMdb->setText(source);
  RunToTheEnd(form);

  EXPECT_TRUE(shown_.empty()) << (shown_.empty() ? "" : shown_[0].toStdString());
  EXPECT_TRUE(CaptionPattern(TForm1::kDoneCaption).match(form.windowTitle()).hasMatch())
      << form.windowTitle().toStdString();
  ASSERT_EQ(result.tables.size(), 6u);
  EXPECT_GT(result.tables[4].rows, 0);
  // Compares the count the job reported with the rows really in the file, so a target that was not
  // replaced or not completely written is noticed.
  EXPECT_EQ(CountRows(target.toStdString(), "Ok_Song"), result.tables[4].rows);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^\\d+\\t\\S")).match(form.mmLog->toPlainText()).hasMatch())
      << form.mmLog->toPlainText().toStdString();
}

TEST_F(FormTest, RealJobOnABrokenSourceFailsAndLeavesTheTarget) {
  const QString source = PathOf("broken.mdb");
  // These bytes have no Access header, so the job fails as soon as it opens the source, before
  // there is any table to name.
  WriteBytes(source, QByteArray(8192, 'x'));
  const QString target = PathOf("song.db");
  WriteBytes(target, OldCatalogue());
  FormServices services = Services(RunConversion);
  TForm1 form(std::move(services));
  form.edtSQLite->setText(target);
  form.edtMdb->setText(source);
  RunToTheEnd(form);

  ASSERT_EQ(shown_.size(), 1u);
  const QStringList lines = shown_[0].split(QLatin1Char('\n'));
  ASSERT_GE(lines.size(), 2) << shown_[0].toStdString();
  EXPECT_EQ(lines[0], Utf8("mdb文件不是Access数据库，请选择歌库的mdb文件。"));
  // A failure of the whole file names the file, no table.
  EXPECT_TRUE(lines[1].startsWith(Utf8("转换失败：cannot open the Access database")))
      << lines[1].toStdString();
  EXPECT_TRUE(CaptionPattern(TForm1::kFailedCaption).match(form.windowTitle()).hasMatch());
  EXPECT_EQ(ReadBytes(target), OldCatalogue());
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";
}

TEST_F(FormTest, BrowseReplacesTheFieldOrLeavesItOnCancel) {
  const QString chosen = PathOf("chosen.mdb");
  WriteBytes(chosen, "x");
  struct Case {
    int button;
    bool accept;
  };
  const Case cases[] = {{1, false}, {2, false}, {1, true}, {2, true}};
  for (const Case& c : cases) {
    TForm1 form(Services(FakeJob({})));
    bool dialog_was_shown = false;
    // Queued before the click because the click opens a modal dialog and returns only when that is
    // closed. The timer fires inside the dialog's own event loop and closes it; without it the
    // test would hang there.
    QTimer::singleShot(0, form.OpenDialog1, [&] {
      dialog_was_shown = form.OpenDialog1->isVisible() && form.OpenDialog1->isModal();
      if (c.accept) {
        form.OpenDialog1->selectFile(chosen);
        static_cast<QDialog*>(form.OpenDialog1)->accept();  // as the Open button does
      } else {
        static_cast<QDialog*>(form.OpenDialog1)->reject();
      }
    });
    if (c.button == 1) {
      form.SpeedButton1->click();
    } else {
      form.SpeedButton2->click();
    }
    EXPECT_TRUE(dialog_was_shown);
    // Only an accepted dialog changes a field, and only the one beside the clicked button: button
    // 1 sets the target, button 2 the source. The other must keep its initial text.
    const QString target = c.accept && c.button == 1 ? chosen : Utf8("r:\\song.db");
    const QString source = c.accept && c.button == 2 ? chosen : Utf8("e:\\Ok\\Song.mdb");
    EXPECT_EQ(form.edtSQLite->text(), target) << c.button << c.accept;
    EXPECT_EQ(form.edtMdb->text(), source) << c.button << c.accept;
  }
}

TEST_F(FormTest, ClosingWhenIdleAsksNothing) {
  TForm1 form(Services(FakeJob({})));
  form.show();
  // The prepared answer is No, so a question asked here would have kept the window open.
  EXPECT_TRUE(form.close());
  EXPECT_TRUE(questions_.empty());
}

TEST_F(FormTest, ClosingDuringARunAsksAndYesCancelsTheJob) {
  // Atomic because the job's thread sets it while the test's thread reads it during the run.
  std::atomic<bool> saw_cancel{false};
  TForm1 form(Services([&saw_cancel](const ConversionOptions& options) {
    uint16_t id = 0;
    while (!options.cancel->load()) options.progress->Send({id++, "row"});
    saw_cancel = true;
    // The return after the throw is never reached. It gives the lambda its result type; without it
    // the lambda would return void and not fit the job's signature.
    throw CancelledError();
    return ConversionResult{};
  }));
  form.show();
  UseLocalPaths(form);
  form.btnStart->click();
  // The first progress line proves that the job is really running, so the attempts to close below
  // meet a run in progress.
  ASSERT_TRUE(RunEventsUntil([&] { return form.mmLog->toPlainText() != "Memo1"; }));

  answer_yes_ = false;
  EXPECT_FALSE(form.close()) << "No keeps the window";
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0], Utf8("转换尚未完成，确定要退出吗？"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.OmniEventMonitor1->HasTask()) << "No keeps the run going";
  EXPECT_FALSE(saw_cancel.load());

  answer_yes_ = true;
  EXPECT_TRUE(form.close());
  EXPECT_EQ(questions_.size(), 2u);
  // No events are processed after close() returns, so this holds only if close() itself waited for
  // the job to see the flag and end.
  EXPECT_TRUE(saw_cancel.load()) << "Yes cancels the job and waits for it";
  EXPECT_FALSE(form.OmniEventMonitor1->HasTask());
  EXPECT_FALSE(form.isVisible());
  // Delivers whatever the ended job has left in the queue, so a late failure box would be recorded
  // before the next check.
  QCoreApplication::processEvents();
  EXPECT_TRUE(shown_.empty()) << "a cancelled run is not reported as a failure";
}

TEST_F(FormTest, ClosingDuringARealRunLeavesTheOldTarget) {
  const QString source = Catalogue(5000);  // 5000 songs at 1 ms each: the run outlasts the test
  const QString target = PathOf("song.db");
  WriteBytes(target, OldCatalogue());
  TForm1 form(Services(RunConversion));
  form.edtSQLite->setText(target);
  form.edtMdb->setText(source);
  form.show();
  form.btnStart->click();
  ASSERT_TRUE(RunEventsUntil([&] { return form.mmLog->toPlainText() != "Memo1"; }));
  ASSERT_TRUE(form.OmniEventMonitor1->HasTask());

  answer_yes_ = true;
  EXPECT_TRUE(form.close());
  EXPECT_EQ(questions_.size(), 1u);
  EXPECT_FALSE(form.OmniEventMonitor1->HasTask());
  EXPECT_EQ(ReadBytes(target), OldCatalogue());
  // The two are the source catalogue and the old target.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";
}

}  // namespace
}  // namespace ktvcat::app
