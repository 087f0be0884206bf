/*
 * Describes an Access database: its format, sort order, tables and columns. DescribeDatabase reads
 * everything into one JSON value, which RunDescribeCommand prints either as it is or through
 * DescribeAsText. The text is rendered from that value and not from the database, so both forms
 * rest on the same reading, and a key renamed in one function must be renamed in the other. The
 * --tables mode bypasses the description and prints names straight from the database.
 */
#include "cli/describe_command.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "cli/display_width.h"
#include "cli/report_writer.h"
#include "cli/sort_order_names.h"
#include "cli/user_message.h"
#include "conversion/access/access_database.h"
#include "conversion/access/value.h"
#include "conversion/base/error.h"
#include "conversion/base/printable.h"

namespace ktvcat::cli {
namespace {

constexpr uint32_t kGeneralSortOrder = 1033;

// The size as Access shows it: Text in characters (Jet 3 stores one byte per
// character, later formats two), everything else in the bytes stored.
int64_t ShownSize(const nlohmann::ordered_json& column, bool jet3) {
  const int64_t size = column["size"].get<int64_t>();
  // A size of 100 with type Text is shown as 50, or as 100 when `jet3` is set; the JSON itself
  // keeps the 100.
  return column["type"] == ColumnTypeName(ColumnType::kText) && !jet3 ? size / 2 : size;
}

// A name or path from the file, safe to print.
std::string Shown(const nlohmann::ordered_json& text) {
  return PrintableText(text.get<std::string>());
}

// Null marks a value that does not apply to the column. The empty string is padded by the caller's
// format, so the columns still line up.
std::string NumberOrBlank(const nlohmann::ordered_json& value) {
  return value.is_null() ? std::string() : std::to_string(value.get<int64_t>());
}

// The column's type as inspect shows it: the Access name, marked when
// ktvcat cannot read the values ("Long Integer, calculated", "unsupported type 0x14").
std::string TypeText(const ColumnInfo& column) {
  std::string text(ColumnTypeName(column.type));
  if (column.type == ColumnType::kUnsupported) {
    // The mask keeps the code to two hex digits, also when the value is negative as a signed type.
    // " 0x14" takes six bytes with its terminator, which fits the buffer.
    char code[8];
    std::snprintf(code, sizeof code, " 0x%02X", static_cast<unsigned>(column.jet_type) & 0xFF);
    text += code;
  }
  if (column.calculated) text += ", calculated";
  return text;
}

// Takes the value built by DescribeDatabase and reads its keys with typed get calls, which throw
// when a value has another type.
std::string DescribeAsText(const nlohmann::ordered_json& description) {
  // The description holds the format as a name, so the Jet 3 test compares names.
  const bool jet3 = description["format"] == AccessFormatName(AccessFormat::kJet3);
  std::string text;
  text += "file:        " + Shown(description["path"]) + "\n";
  text += "format:      " + description["format"].get<std::string>() + "\n";
  text += "sort order:  " + std::to_string(description["sort_order"]["lcid"].get<uint32_t>()) +
          " (" + description["sort_order"]["name"].get<std::string>() + ")\n";
  text += "tables:      " + std::to_string(description["tables"].size()) + "\n";
  for (const auto& table : description["tables"]) {
    const int64_t rows = table["rows"].get<int64_t>();
    text += "\n" + Shown(table["name"]) + " (" + std::to_string(rows) +
            (rows == 1 ? " row)\n" : " rows)\n");
    // Two passes over the columns: the first finds the widest name and type, the second prints.
    // The starting widths are minimums, so the heading fits above short names.
    size_t name_width = std::string("column").size();
    size_t type_width = 14;
    for (const auto& column : table["columns"]) {
      // Measured on the printable form, since that is what gets printed; escaping can make a name
      // wider than the stored one.
      name_width = std::max(name_width, DisplayWidth(Shown(column["name"])));
      type_width = std::max(type_width, DisplayWidth(column["type"].get<std::string>()));
    }
    text += "  " + PadToWidth("column", name_width) + "  " + PadToWidth("type", type_width) +
            "  size  precision  scale\n";
    for (const auto& column : table["columns"]) {
      char numbers[64];
      // The widths 4, 9 and 5 are the lengths of "size", "precision" and "scale", with two blanks
      // between them as in the heading. snprintf cuts an overlong result at the end of the buffer.
      std::snprintf(numbers, sizeof numbers, "%4" PRId64 "  %9s  %5s", ShownSize(column, jet3),
                    NumberOrBlank(column["precision"]).c_str(),
                    NumberOrBlank(column["scale"]).c_str());
      std::string line = "  " + PadToWidth(Shown(column["name"]), name_width) + "  " +
                         PadToWidth(column["type"].get<std::string>(), type_width) + "  " + numbers;
      if (!column["sort_order"].is_null()) {
        line += "  sort order " + std::to_string(column["sort_order"]["lcid"].get<uint32_t>()) +
                " (" + column["sort_order"]["name"].get<std::string>() + ")";
      }
      // Blank precision and scale leave padding at the end: without a sort order, 2 + 9 + 2 + 5 =
      // 18 blanks are removed after the size. The size is always there, so the line cannot become
      // empty.
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
    }
  }
  return text;
}

}  // namespace

// The subcommand is registered as "inspect"; that is the name users type and the one in the list
// of known commands.
CLI::App* AddDescribeCommand(CLI::App& app, DescribeArguments* arguments) {
  CLI::App* command = app.add_subcommand("inspect",
                                         "Show the format, sort order, tables and columns of an "
                                         "Access (.mdb) database");
  command->add_option("SOURCE", arguments->source, "the Access database to read (.mdb)")
      ->required();
  CLI::Option* json =
      command->add_flag("--json", arguments->json, "print the description as JSON on stdout");
  // Excluding --json makes the two flags together a usage error at parse time, so
  // RunDescribeCommand need not choose between them.
  command
      ->add_flag("--tables", arguments->tables,
                 "print the names of the tables alone, one per line (what export's TABLE takes)")
      ->excludes(json);
  command->footer(
      "Sizes are as Access shows them: Text in characters, other types in the bytes the file\n"
      "stores (--json gives bytes for every type). Precision and scale are shown for Decimal\n"
      "columns only. Columns line up by display width, Chinese names included.\n\n"
      "Examples:\n"
      "  ktvcat inspect Song.mdb\n"
      "  ktvcat inspect --json Song.mdb | jq '.tables[] | {name, rows}'\n");
  return command;
}

// Tries the general order, then the exact identifier, then its language alone, and falls back to
// "unknown", so the result is never empty for want of a match.
std::string SortOrderName(uint32_t lcid) {
  if (lcid == kGeneralSortOrder) return "General";
  const auto find = [](uint32_t wanted) -> const char* {
    const SortOrderNameEntry* end = kSortOrderNames + kSortOrderNameCount;
    // A binary search: kSortOrderNames must stay sorted by ascending lcid, or entries will be
    // missed.
    const SortOrderNameEntry* entry = std::lower_bound(
        kSortOrderNames, end, wanted,
        [](const SortOrderNameEntry& e, uint32_t value) { return e.lcid < value; });
    // lower_bound gives the first entry not below `wanted`, which may be the end or a larger lcid,
    // so both are ruled out.
    return entry != end && entry->lcid == wanted ? entry->name : nullptr;
  };
  const char* name = find(lcid);
  // The low ten bits of a Windows language identifier are the primary language: when 0x080C has no
  // entry, 0x00C is looked up. Up to 0x3FF the mask would change nothing, and above 0xFFFF only
  // the exact match counts.
  if (name == nullptr && lcid > 0x3FF && lcid <= 0xFFFF) name = find(lcid & 0x3FF);
  return name != nullptr ? name : "unknown";
}

// Opens the tables one after another, each released before the next is opened. An exception on the
// way discards the whole description, so the caller never gets half of one.
nlohmann::ordered_json DescribeDatabase(AccessDatabase& database) {
  nlohmann::ordered_json description;
  description["path"] = database.path();
  description["format"] = std::string(AccessFormatName(database.format()));
  description["sort_order"] = {{"lcid", database.sort_order_lcid()},
                               {"name", SortOrderName(database.sort_order_lcid())}};
  nlohmann::ordered_json tables = nlohmann::ordered_json::array();
  for (const std::string& name : database.TableNames()) {
    std::unique_ptr<AccessTable> table = database.OpenTable(name);
    nlohmann::ordered_json columns = nlohmann::ordered_json::array();
    for (const ColumnInfo& column : table->columns()) {
      // Precision and scale are filled for this type alone and are null for the rest, which the
      // text form shows as blanks.
      const bool decimal = column.type == ColumnType::kNumeric;
      // A column's own sort order, where its definition names another than the
      // file's (text is ordered by the file's all the same).
      const bool own_order =
          column.sort_order_lcid != 0 && column.sort_order_lcid != database.sort_order_lcid();
      // Both branches of each conditional are wrapped in ordered_json because the operator needs
      // one common type. The size goes in unconverted; only the text form halves it.
      columns.push_back(
          {{"name", column.name},
           {"type", TypeText(column)},
           {"size", column.size},
           {"precision",
            decimal ? nlohmann::ordered_json(column.precision) : nlohmann::ordered_json(nullptr)},
           {"scale",
            decimal ? nlohmann::ordered_json(column.scale) : nlohmann::ordered_json(nullptr)},
           {"sort_order",
            own_order ? nlohmann::ordered_json{{"lcid", column.sort_order_lcid},
                                               {"name", SortOrderName(column.sort_order_lcid)}}
                      : nlohmann::ordered_json(nullptr)}});
    }
    tables.push_back(
        {{"name", table->name()}, {"rows", table->row_count()}, {"columns", std::move(columns)}});
  }
  description["tables"] = std::move(tables);
  return description;
}

// Failures of reading and of writing end in the same handler, as one message on `err` and status
// 1.
int RunDescribeCommand(const DescribeArguments& arguments, std::ostream& out, std::ostream& err) {
  try {
    AccessDatabase database(arguments.source);
    if (arguments.tables) {
      for (const std::string& name : database.TableNames()) out << PrintableText(name) << "\n";
      out.flush();
      // Buffered output may fail only when flushed, on a full disk for instance, so the stream is
      // tested after the flush; otherwise a cut-off list would end with status 0.
      if (!out) throw ConversionError("inspect: cannot write the output");
      return kExitOk;
    }
    // Built in full before the first byte is printed, so a database that fails midway leaves `out`
    // empty.
    const nlohmann::ordered_json description = DescribeDatabase(database);
    if (arguments.json) {
      out << JsonText(description) << "\n";
    } else {
      out << DescribeAsText(description);
    }
    out.flush();
    if (!out) throw ConversionError("inspect: cannot write the output");
  } catch (const std::exception& e) {
    err << MessageLine(ExceptionMessage(e)) << std::flush;
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace ktvcat::cli
