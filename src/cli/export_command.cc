#include "cli/export_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "cli/export_query.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "cli/xlsx_writer.h"
#include "conversion/access/access_database.h"
#include "conversion/access/libmdb_messages.h"
#include "conversion/base/error.h"
#include "conversion/job/output_guard.h"
#include "conversion/platform/file_stream.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"
#include "conversion/query/cursor.h"
#include "conversion/query/source_database.h"

namespace ktvcat::cli {
namespace {

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

CLI::App* AddExportCommand(CLI::App& app, ExportArguments* arguments) {
  CLI::App* command = app.add_subcommand(
      "export", "Print the rows of an Access table as the conversion would copy them");
  command->add_option("SOURCE", arguments->source, "the Access database to read (.mdb)")
      ->required();
  command
      ->add_option("TABLE", arguments->table,
                   "the table to read, its name as Access shows it (blanks and '~' included)")
      ->required();
  command
      ->add_option("--columns", arguments->columns,
                   "the columns to print, separated by commas (default: all)")
      ->type_name("LIST");
  command
      ->add_option("--where", arguments->where,
                   "keep only the rows for which this expression is true: comparisons "
                   "(= <> < > <= >=), AND, OR, NOT, IS [NOT] NULL, numbers, 'texts', "
                   "#dates# (#2026-06-04#, #6/4/2026 12:00:00#), True, False; a name with "
                   "blanks goes in [brackets]")
      ->type_name("EXPR");
  command
      ->add_option("--order-by", arguments->order_by,
                   "sort keys, as in ORDER BY: column [ASC|DESC][, ...]; texts sort by the "
                   "database's sort order")
      ->type_name("KEYS");
  command
      ->add_option("--format", arguments->format,
                   "csv (RFC 4180, header line, NULL as an empty field), jsonl (one JSON "
                   "object per row, NULL as null) or xlsx (a spreadsheet: text columns as "
                   "text, numbers as numbers, dates as dates; needs -o FILE or a standard "
                   "output that is no terminal); default csv")
      ->check(CLI::IsMember({"csv", "jsonl", "xlsx"}));
  command->add_flag("--bom", arguments->bom,
                    "start the CSV with a UTF-8 byte-order mark, so that spreadsheet programs "
                    "read Chinese text as UTF-8");
  command
      ->add_option("-o,--output", arguments->output,
                   "write to FILE instead of standard output (\"-\": standard output)")
      ->type_name("FILE");
  command->final_callback([arguments] {
    if (arguments->bom && arguments->format != "csv") {
      throw CLI::ValidationError(
          "--bom", "a byte-order mark is for CSV only, not for " +
                       std::string(arguments->format == "jsonl" ? "JSON Lines" : "a spreadsheet"));
    }
  });
  command->footer(
      "Values are the texts the conversion binds: numbers in plain decimal, Yes/No as -1 or 0,\n"
      "dates as YYYY-MM-DD[Thh:mm:ss], binary as EF 82 BF and Base64.\n\n"
      "Examples:\n"
      "  ktvcat export Song.mdb OK_Language\n"
      "  ktvcat export Song.mdb ok_song --columns S_Code,S_NAME --where \"s_ifused=1\" \\\n"
      "      --order-by \"S_COUNT desc\" --format jsonl\n"
      "  ktvcat export --bom -o singers.csv Song.mdb OK_Songer   # for a spreadsheet\n"
      "  ktvcat export --format xlsx -o songs.xlsx Song.mdb ok_song\n");
  return command;
}

int RunExportCommand(const ExportArguments& arguments, std::ostream& out, std::ostream& err,
                     bool out_is_terminal) {
  // What libmdb prints on stderr while rows are read is passed on with a
  // sentence around it; the rows themselves go to stdout untouched.
  LibmdbMessages libmdb_output(/*capture_stdout=*/false);
  const ExportQuery query{.table = arguments.table,
                          .columns = SplitColumnList(arguments.columns),
                          .where = arguments.where,
                          .order_by = arguments.order_by};
  const bool to_file = arguments.output != "-";
  ExportSelect select;
  std::ofstream file;
  std::string written;  // the file behind -o, links followed, once it is opened
  std::ostream* destination = &out;
  // A failed export leaves no file that looks like the table: what was
  // written of it goes.
  const auto discard_output = [&] {
    if (written.empty()) return;
    file.close();
    platform::FileStatus status;
    if (!platform::StatusOf(written, platform::Links::kDoNotFollow, &status) &&
        status.type == platform::FileType::kRegular) {
      (void)platform::RemoveFile(written);
    }
  };
  const bool spreadsheet = arguments.format == "xlsx";
  if (spreadsheet && !to_file && out_is_terminal) {
    err << "ktvcat: export: a spreadsheet (xlsx) is binary and is not written to a terminal; "
           "give -o FILE.xlsx, or send standard output to a file\n"
           "Run \"ktvcat export --help\" for usage.\n"
        << std::flush;
    return kExitUsage;
  }
  try {
    if (to_file) {
      RefuseWritingAnInputAt(arguments.output, "export: the output file " + arguments.output,
                             {{"the source database", arguments.source}},
                             "choose another output file");
    }
    select = BuildExportSelect(query);
    SourceDatabase source(arguments.source);
    std::vector<ColumnInfo> table_columns;
    if (spreadsheet) {
      // The Access types decide the cells; a table that cannot be opened is
      // reported by the select below, in its own words.
      try {
        table_columns = source.database().OpenTable(arguments.table)->columns();
      } catch (const ConversionError&) {
      }
    }
    std::unique_ptr<Cursor> cursor = source.ExecuteWithRows(select.sql);
    if (to_file) {
      platform::OpenFileStream(file, arguments.output, std::ios::binary | std::ios::trunc);
      if (!file) {
        throw ConversionError("export: cannot write " + arguments.output + ": " +
                              std::strerror(errno));
      }
      std::error_code error;
      const std::string resolved = platform::CanonicalPath(arguments.output, error);
      written = error ? arguments.output : resolved;
      destination = &file;
    }
    if (arguments.bom) *destination << kUtf8ByteOrderMark;
    try {
      if (spreadsheet) {
        WriteXlsx(*cursor, CellKindsOf(*cursor, table_columns), arguments.table, *destination);
      } else {
        WriteRows(*cursor,
                  arguments.format == "jsonl" ? ExportFormat::kJsonLines : ExportFormat::kCsv,
                  *destination);
      }
    } catch (const ConversionError&) {
      // A source saved over while it is read looks damaged; say what happened.
      source.CheckUnchanged();
      throw;
    }
    source.CheckUnchanged();
    if (file.is_open()) {
      errno = 0;
      file.close();
      if (!file) {
        throw ConversionError("export: cannot write " + arguments.output +
                              (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
      }
    }
  } catch (const StatementError& e) {
    destination->flush();
    discard_output();
    const std::string pointed = DescribeFaultInUserText(query, select, e);
    // Take() ends the capture of stderr first, so that the message reaches it.
    // The pointed excerpt is made printable line by line, so that its caret lines up.
    err << LibmdbNoteLine(arguments.source, libmdb_output.Take())
        << (pointed.empty() ? MessageLine(e.what()) : "ktvcat: export: " + pointed + "\n")
        << std::flush;
    return kExitFailed;
  } catch (const std::exception& e) {
    destination->flush();
    discard_output();
    err << LibmdbNoteLine(arguments.source, libmdb_output.Take())
        << MessageLine(ExceptionMessage(e)) << std::flush;
    return kExitFailed;
  }
  out.flush();
  err << LibmdbNoteLine(arguments.source, libmdb_output.Take()) << std::flush;
  return kExitOk;
}

}  // namespace ktvcat::cli
