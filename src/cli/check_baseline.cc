/*
 * Reads a saved JSON report back into a flat list of problems. The input is checked level by level
 * (file, JSON, \"kinds\" list, entry, problem), and the first mismatch leaves through Fail, so a
 * caller gets the whole list or an exception.
 */
#include "cli/check_baseline.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "conversion/base/error.h"
#include "conversion/check/report_filter.h"
#include "conversion/platform/file_stream.h"

namespace ktvcat::cli {
namespace {

[[noreturn]] void Fail(const std::string& path, const std::string& why) {
  throw ConversionError("cannot use \"" + path + "\" as the baseline: " + why);
}

// Null becomes an empty string, the reverse of what CheckReportJson does when it writes empty
// fields as null. Numbers, lists and other types are refused.
std::string TextOrEmpty(const nlohmann::json& value, const std::string& path) {
  if (value.is_null()) return {};
  if (!value.is_string()) Fail(path, "a problem's field is neither text nor null");
  return value.get<std::string>();
}

}  // namespace

std::vector<Problem> ReadCheckBaseline(const std::string& path) {
  std::ifstream in;
  platform::OpenFileStream(in, path, std::ios::in | std::ios::binary);
  if (!in) Fail(path, std::strerror(errno));
  nlohmann::json report;
  try {
    report = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    Fail(path, std::string("it is not JSON (") + e.what() + "); save one with check --json");
  }
  // The order of the tests matters: `contains` and the lookup by key are reached only once the
  // value is known to be an object.
  if (!report.is_object() || !report.contains("kinds") || !report["kinds"].is_array()) {
    Fail(path, "it is not a report of check --json (no \"kinds\" list)");
  }
  std::vector<Problem> problems;
  for (const nlohmann::json& kind : report["kinds"]) {
    if (!kind.is_object() || !kind.contains("kind") || !kind["kind"].is_string() ||
        !kind.contains("problems") || !kind["problems"].is_array()) {
      Fail(path, "an entry of \"kinds\" has no \"kind\" or \"problems\"");
    }
    const std::string id = kind["kind"].get<std::string>();
    const std::optional<ProblemKind> problem_kind = ProblemKindById(id);
    // An unknown kind stops the read instead of being skipped, so no part of the baseline is
    // silently dropped.
    if (!problem_kind) Fail(path, "it names the unknown kind \"" + id + "\"");
    for (const nlohmann::json& entry : kind["problems"]) {
      if (!entry.is_object()) Fail(path, "a problem of \"" + id + "\" is not an object");
      Problem problem;
      problem.kind = *problem_kind;
      // A missing key falls back to null and so reads as empty, just like an explicit null. The
      // entry's \"row\" is not read; {\"table\": \"A\", \"row\": 7} gives a problem with table
      // \"A\" and the other texts empty.
      problem.table = TextOrEmpty(entry.value("table", nlohmann::json()), path);
      problem.column = TextOrEmpty(entry.value("column", nlohmann::json()), path);
      problem.value = TextOrEmpty(entry.value("value", nlohmann::json()), path);
      problem.detail = TextOrEmpty(entry.value("detail", nlohmann::json()), path);
      problems.push_back(std::move(problem));
    }
  }
  return problems;
}

}  // namespace ktvcat::cli
