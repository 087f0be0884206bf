// Reads every table of every real Access file in the samples folder and
// compares each rendered value with what mdb-reader (an independent reader on
// Node.js, tests/interop/dump.mjs) reads from the same file, rendered by the
// same rules.

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/access/render.h"
#include "conversion/base/ole_date.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs a Node.js script on a sample, parses the JSON it prints and walks that and AccessDatabase
// in step, by table, row and column. A reference value is turned into a Value and mostly goes
// through the same AppendRenderedValue as the value under test, so a mismatch points at the
// reading rather than at the formatting. Without the sample, the npm package or Node the test is
// skipped, while a script that fails on a present sample fails the test.
const fs::path kSamples = KTVCAT_ACCESS_SAMPLES;
const fs::path kInterop = fs::path(KTVCAT_SOURCE_DIR) / "tests" / "interop";

bool NodeAvailable() { return std::system("node --version >/dev/null 2>&1") == 0; }

// Returns all that the script prints, or empty text when it cannot be started or exits with an
// error. The caller treats empty text as failure.
std::string RunDump(const fs::path& file) {
  // The quotes keep a path with spaces in one argument.
  const std::string command =
      "node \"" + (kInterop / "dump.mjs").string() + "\" \"" + file.string() + "\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // The exit status is known only here, so output that came before a failing exit is dropped
  // whole.
  const int status = pclose(pipe);
  return status == 0 ? out : std::string();
}

// A decimal text ("-12.3400") as an exact mantissa with `scale` decimals.
DecimalValue ParseDecimal(std::string_view text, int scale) {
  DecimalValue d;
  d.scale = static_cast<uint8_t>(scale);
  if (!text.empty() && text[0] == '-') {
    d.negative = true;
    text.remove_prefix(1);
  }
  // -1 means that no point has been seen; from the point on this counts the digits after it.
  int decimals = -1;
  for (char c : text) {
    if (c == '.') {
      decimals = 0;
      continue;
    }
    // Digits before and after the point run into one number, so the text may hold only digits and
    // a point after the sign.
    d.mantissa = d.mantissa * 10 + static_cast<unsigned>(c - '0');
    if (decimals >= 0) ++decimals;
  }
  // "12.5" at scale 4 arrives as 125 with one decimal and is multiplied three times, giving
  // 125000.
  for (int i = std::max(decimals, 0); i < scale; ++i) d.mantissa *= 10;
  // Surplus decimals are cut off without rounding: "-12.3400" at scale 2 goes from 123400 to 1234.
  for (int i = scale; i < decimals; ++i) d.mantissa /= 10;
  return d;
}

// What mdb-reader's JSON value renders as, for a column of mdb-reader's `type`.
std::string RenderReference(const json& v, const std::string& type, int scale) {
  std::string out;
  if (v.is_null()) return out;
  Value value;
  value.is_null = false;
  if (type == "boolean") {
    value.type = ColumnType::kBoolean;
    // Yes is -1 in Access, not 1.
    value.integer = v.get<bool>() ? -1 : 0;
  } else if (type == "byte" || type == "integer" || type == "long") {
    value.type = ColumnType::kLongInteger;
    value.integer = v.get<int64_t>();
  } else if (type == "float" || type == "double") {
    value.type = type == "float" ? ColumnType::kSingle : ColumnType::kDouble;
    value.real = v.get<double>();
  } else if (type == "currency") {
    // Currency is an integer count of ten-thousandths, so "12.5" becomes 125000.
    const DecimalValue d = ParseDecimal(v.get<std::string>(), 4);
    value.type = ColumnType::kCurrency;
    value.integer = static_cast<int64_t>(d.mantissa) * (d.negative ? -1 : 1);
  } else if (type == "numeric") {
    value.type = ColumnType::kNumeric;
    value.decimal = ParseDecimal(v.get<std::string>(), scale);
  } else if (type == "datetime") {
    // The stored local time, with milliseconds.
    const std::string text = v["date"].get<std::string>();
    // The first 19 characters run up to the seconds; index 19 is the point and the milliseconds
    // start at 20.
    const auto civil = ParseIsoDateTime(text.substr(0, 19));
    if (!civil) return "unparsable date " + text;
    int millis = 0;
    // Parsing stops at the first character that is not a digit, such as a closing Z.
    std::from_chars(text.data() + 20, text.data() + text.size(), millis);
    double ole = OleDateFromCivil(*civil);
    // In an OLE date the time of day counts away from zero even when the day is negative: -1.25 is
    // 06:00 on 1899-12-29. Half a second later is therefore about -1.2500058, and adding it with a
    // plus sign would move the time back.
    ole += (ole >= 0 ? 1 : -1) * millis / 86400000.0;
    value.type = ColumnType::kDateTime;
    value.real = ole;
  } else if (type == "text" || type == "memo") {
    return v.get<std::string>();
  } else if (type == "repid") {
    std::string guid = "{" + v.get<std::string>() + "}";
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    for (char& c : guid) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return guid;
  } else if (type == "binary" || type == "ole") {
    const std::string base64 = v["base64"].get<std::string>();
    return base64.empty() ? "" : "\xEF\x82\xBF" + base64;
  } else {
    // Returned as the wanted text, so that the failing comparison shows the type's name.
    return "unknown type " + type;
  }
  AppendRenderedValue(value, &out);
  return out;
}

class InteropTest : public ::testing::TestWithParam<std::string> {};

TEST_P(InteropTest, EveryValueMatchesMdbReader) {
  const fs::path file = kSamples / GetParam();
  if (!fs::exists(file)) GTEST_SKIP() << "no sample " << file;
  if (!fs::exists(kInterop / "node_modules" / "mdb-reader")) {
    GTEST_SKIP() << "tests/interop/node_modules is absent (run scripts/install-deps --test)";
  }
  if (!NodeAvailable()) GTEST_SKIP() << "node is not on the PATH";
  const std::string dump = RunDump(file);
  // Must stop here, since json::parse throws on empty input.
  ASSERT_FALSE(dump.empty()) << "mdb-reader failed on " << file;
  const json reference = json::parse(dump);

  AccessDatabase db(file.string());
  std::vector<std::string> names;
  // The JSON object iterates in key order, so the comparison also requires TableNames to return
  // its names sorted.
  for (const auto& [name, table] : reference["tables"].items()) names.push_back(name);
  EXPECT_EQ(db.TableNames(), names);

  int64_t values_compared = 0;
  for (const auto& [name, expected] : reference["tables"].items()) {
    SCOPED_TRACE("table " + name);
    auto table = db.OpenTable(name);
    const json& columns = expected["columns"];
    // Fatal, because the loops below index both column lists with the same i.
    ASSERT_EQ(table->columns().size(), columns.size());
    // Lists the columns in table order, so values[i] belongs to column i.
    std::vector<int> wanted;
    for (size_t i = 0; i < columns.size(); ++i) {
      EXPECT_EQ(table->columns()[i].name, columns[i]["name"].get<std::string>());
      if (columns[i]["type"] == "numeric") {
        EXPECT_EQ(table->columns()[i].precision, columns[i]["precision"].get<int>());
        EXPECT_EQ(table->columns()[i].scale, columns[i]["scale"].get<int>());
      }
      wanted.push_back(static_cast<int>(i));
    }
    std::vector<Value> values;
    std::string rendered;
    size_t row = 0;
    const json& rows = expected["rows"];
    while (table->ReadRow(wanted, &values)) {
      // Fatal, because indexing the constant JSON array past its end is undefined.
      ASSERT_LT(row, rows.size()) << "more rows than mdb-reader reads";
      for (size_t i = 0; i < columns.size(); ++i) {
        // Rendering appends, so the text of the previous value has to go first.
        rendered.clear();
        AppendRenderedValue(values[i], &rendered);
        const std::string want = RenderReference(
            rows[row][i], columns[i]["type"].get<std::string>(), table->columns()[i].scale);
        EXPECT_EQ(rendered, want) << "row " << row << ", column " << table->columns()[i].name;
        ++values_compared;
      }
      ++row;
    }
    EXPECT_EQ(row, rows.size()) << "fewer rows than mdb-reader reads";
  }
  std::printf("compared %lld values with mdb-reader\n", static_cast<long long>(values_compared));
}

INSTANTIATE_TEST_SUITE_P(
    Samples, InteropTest,
    ::testing::Values("compIndexTestV2000.mdb", "delColTestV2000.mdb", "delTestV2000.mdb",
                      "emptyV2000.mdb", "fixedNumericTestV2000.mdb", "fixedTextTestV2000.mdb",
                      "indexTestV2000.mdb", "overflowTestV2000.mdb", "queryTestV2000.mdb",
                      "test2V2000.mdb", "testPromotionV2000.mdb", "testV1997.mdb", "testV2000.mdb"),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so "testV1997.mdb" is cut to
      // "testV1997".
      std::string name = info.param.substr(0, info.param.find('.'));
      return name;
    });

}  // namespace
}  // namespace ktvcat
