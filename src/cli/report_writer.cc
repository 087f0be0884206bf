/*
 * Holds the choices and output forms that the report commands share. The progress helpers turn
 * options and the kind of stderr into a display style and its polling interval. A --now value is
 * checked while the command line is parsed and converted later, and the conversion relies on that
 * check. Reports leave as printable lines through TextLine or as JSON through WriteJson, and in
 * both the bad bytes are escaped before anything is written.
 */
#include "cli/report_writer.h"

#include <csignal>
#include <utility>

#include "conversion/base/ole_date.h"
#include "conversion/base/printable.h"

namespace ktvcat::cli {
namespace {

constexpr int kExitSignalBase = 128;

constexpr std::chrono::milliseconds kBarInterval{200};
constexpr std::chrono::milliseconds kLinesInterval{20};

// Makes every string and key in `value` valid UTF-8 by the rule of the file
// comment. Keys are rebuilt only in an object that has a key to change, so
// that the order of the others stays.
void MakeUtf8(nlohmann::ordered_json* value) {
  // Works in place and recursively; numbers, booleans and null match no branch and stay as they
  // are.
  if (value->is_string()) {
    std::string& text = value->get_ref<std::string&>();
    text = Utf8WithBadBytesEscaped(text);
  } else if (value->is_array()) {
    for (nlohmann::ordered_json& element : *value) MakeUtf8(&element);
  } else if (value->is_object()) {
    // A first pass only tests the keys, since a key cannot be changed inside its object. One bad
    // key is enough to have the whole object rebuilt, member by member in the old order.
    bool keys_valid = true;
    for (const auto& item : value->items()) {
      if (Utf8WithBadBytesEscaped(item.key()) != item.key()) keys_valid = false;
    }
    if (keys_valid) {
      for (auto& item : value->items()) MakeUtf8(&item.value());
      return;
    }
    nlohmann::ordered_json rebuilt = nlohmann::ordered_json::object();
    for (auto& item : value->items()) {
      nlohmann::ordered_json member = std::move(item.value());
      MakeUtf8(&member);
      rebuilt[Utf8WithBadBytesEscaped(item.key())] = std::move(member);
    }
    *value = std::move(rebuilt);
  }
}

}  // namespace

int CancelledExitStatus(int signal_number) {
  // SIGTERM, 15, gives 143. A negative number is treated like 0 and gives 130.
  return kExitSignalBase + (signal_number > 0 ? signal_number : SIGINT);
}

ProgressStyle ProgressStyleFor(bool quiet, bool err_is_terminal) {
  if (quiet) return ProgressStyle::kNone;
  return err_is_terminal ? ProgressStyle::kBar : ProgressStyle::kLines;
}

ProgressStyle ProgressStyleFor(ProgressChoice choice, bool err_is_terminal) {
  switch (choice) {
    case ProgressChoice::kOnTerminal:
      return err_is_terminal ? ProgressStyle::kBar : ProgressStyle::kNone;
    case ProgressChoice::kAlways:
      return ProgressStyleFor(/*quiet=*/false, err_is_terminal);
    case ProgressChoice::kNever:
      return ProgressStyle::kNone;
  }
  // Reached only by a value outside the enumerators, which then shows no progress.
  return ProgressStyle::kNone;
}

void AddProgressOptions(CLI::App* command, ProgressChoice* choice) {
  // The callbacks run during parsing, so `choice` must still point to a live object then. Without
  // either flag *choice keeps the value the caller gave it.
  CLI::Option* always = command->add_flag_callback(
      "--progress", [choice] { *choice = ProgressChoice::kAlways; },
      "show progress on stderr even when it is not a terminal (one line per table)");
  CLI::Option* never = command->add_flag_callback(
      "--no-progress", [choice] { *choice = ProgressChoice::kNever; },
      "show no progress, not even on a terminal");
  always->excludes(never);
}

std::chrono::milliseconds RefreshInterval(ProgressStyle style) {
  return style == ProgressStyle::kBar ? kBarInterval : kLinesInterval;
}

std::string CheckNowOption(const std::string& text) {
  if (ParseIsoDateTime(text)) return {};
  return "expected a local date and time as YYYY-MM-DDThh:mm:ss, got \"" + text + "\"";
}

CLI::Option* AddNowOption(CLI::App* command, std::string* now, const std::string& purpose) {
  return command
      ->add_option("--now", *now, purpose + ", as YYYY-MM-DDThh:mm:ss (default: the local clock)")
      ->type_name("TIME")
      ->check(CLI::Validator(CheckNowOption, "YYYY-MM-DDThh:mm:ss", "local date and time"));
}

double NowOptionOleDate(const std::string& text) {
  if (text.empty()) return LocalNowOleDate();
  // Dereferenced without a test, so a text that is not empty must have passed CheckNowOption.
  return OleDateFromCivil(*ParseIsoDateTime(text));
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // The backslash is escaped as well, or a name ending in one would seem to escape the closing
    // quote. a"b\c becomes "a\"b\\c".
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// The line end is added after the escaping, which would otherwise write it out as a control
// character.
std::string TextLine(std::string_view text) { return PrintableText(text) + "\n"; }

std::string JsonText(nlohmann::ordered_json report) {
  // Must come before dump, which throws on a string that is not valid UTF-8. The report is taken
  // by value, so a caller's own copy is not altered.
  MakeUtf8(&report);
  return report.dump(2);
}

void WriteJson(std::ostream& out, nlohmann::ordered_json report) {
  out << JsonText(std::move(report)) << "\n" << std::flush;
}

}  // namespace ktvcat::cli
