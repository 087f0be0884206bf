#include "cli/report_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>

#include "conversion/base/ole_date.h"

namespace ktvcat::cli {
namespace {

using Json = nlohmann::ordered_json;

// A name or value as it reaches a report, the line that text reports show
// for it, and the string that JSON reports hold for it once parsed.
struct EscapingCase {
  std::string value;
  std::string text_line;
  std::string json_string;
};

const EscapingCase kEscaping[] = {
    {"Alpha", "Alpha\n", "Alpha"},
    {"吻别 一千个伤心的理由", "吻别 一千个伤心的理由\n", "吻别 一千个伤心的理由"},
    // An escape sequence and a line break that would forge a line of the report.
    {"Evil\x1b[31m\nok_song row 99: forged", "Evil\\x1b[31m\\nok_song row 99: forged\n",
     "Evil\x1b[31m\nok_song row 99: forged"},
    {"a\rb\tc", "a\\rb\\tc\n", "a\rb\tc"},
    // Bytes that are not UTF-8 read the same in both forms.
    {"/srv/bad\xff.mdb", "/srv/bad\\xff.mdb\n", "/srv/bad\\xff.mdb"},
    {"歌\xe6\xad", "歌\\xe6\\xad\n", "歌\\xe6\\xad"},
    {"\x1b\xfe", "\\x1b\\xfe\n", "\x1b\\xfe"},
};

TEST(ReportWriterTest, TextEscapesControlsAndJsonKeepsThemWhileBadBytesReadAlikeInBoth) {
  for (const EscapingCase& c : kEscaping) {
    SCOPED_TRACE(c.text_line);
    EXPECT_EQ(TextLine(c.value), c.text_line);
    const std::string json = JsonText(Json{{"name", c.value}});
    for (const char byte : json) {
      EXPECT_FALSE(byte == '\x1b' || byte == '\r' || byte == '\t')
          << "a raw control character in the JSON text: " << json;
    }
    const Json parsed = Json::parse(json);  // throws on text that is not UTF-8
    EXPECT_EQ(parsed["name"], c.json_string);
  }
}

TEST(ReportWriterTest, JsonReachesEveryStringAndKeyAndKeepsTheOrder) {
  Json report;
  report["b"] = 1;
  report["bad\xff"] = Json::array({"x\xfe", Json{{"deep\xfd", {"\xfc"}}}, nullptr, 2.5});
  report["a"] = "ok";
  const Json parsed = Json::parse(JsonText(report));
  const Json expected = {
      {"b", 1},
      {"bad\\xff", Json::array({"x\\xfe", Json{{"deep\\xfd", {"\\xfc"}}}, nullptr, 2.5})},
      {"a", "ok"}};
  EXPECT_EQ(parsed, expected);
  EXPECT_EQ(JsonText(Json{{"b", 1}, {"a", "ok"}}), "{\n  \"b\": 1,\n  \"a\": \"ok\"\n}");

  std::ostringstream out;
  WriteJson(out, Json{{"path", "bad\xff"}});
  EXPECT_EQ(out.str(), "{\n  \"path\": \"bad\\\\xff\"\n}\n");
}

TEST(ReportWriterTest, QuotedMarksTheValueAndTheLineMakesItPrintable) {
  EXPECT_EQ(Quoted("吻别"), "\"吻别\"");
  EXPECT_EQ(TextLine("  S_NAME = " + Quoted("a\nb")), "  S_NAME = \"a\\nb\"\n");
  // A quote inside cannot end the value early, nor a backslash pass for an escape.
  EXPECT_EQ(Quoted("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(TextLine(Quoted("a\\nb")), "\"a\\\\nb\"\n");
  EXPECT_NE(TextLine(Quoted("a\\nb")), TextLine(Quoted("a\nb")));
}

TEST(ReportWriterTest, CancelledRunsExitWith128AndTheSignal) {
  const std::pair<int, int> cases[] = {
      {SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}, {0, 130},  // no signal: as Ctrl-C
  };
  for (const auto& [signal_number, status] : cases) {
    EXPECT_EQ(CancelledExitStatus(signal_number), status) << signal_number;
  }
}

TEST(ReportWriterTest, ProgressIsABarOnATerminalAndRedrawnFiveTimesASecond) {
  EXPECT_EQ(ProgressStyleFor(true, true), ProgressStyle::kNone);
  EXPECT_EQ(ProgressStyleFor(true, false), ProgressStyle::kNone);
  EXPECT_EQ(ProgressStyleFor(false, true), ProgressStyle::kBar);
  EXPECT_EQ(ProgressStyleFor(false, false), ProgressStyle::kLines);
  EXPECT_EQ(RefreshInterval(ProgressStyle::kBar), std::chrono::milliseconds(200));
  EXPECT_LT(RefreshInterval(ProgressStyle::kLines), RefreshInterval(ProgressStyle::kBar))
      << "line mode looks more often, so that a short table is seen with its count";
}

TEST(ReportWriterTest, NowTakesALocalDateAndTime) {
  EXPECT_EQ(CheckNowOption("2026-12-15T12:00:00"), "");
  for (const char* wrong : {"2026-13-01T00:00:00", "yesterday", "2026-12-15 12:00:00", ""}) {
    EXPECT_NE(CheckNowOption(wrong).find("YYYY-MM-DDThh:mm:ss"), std::string::npos) << wrong;
  }
  EXPECT_EQ(NowOptionOleDate("2026-12-15T12:00:00"), OleDateFromCivil({2026, 12, 15, 12, 0, 0}));
}

}  // namespace
}  // namespace ktvcat::cli
