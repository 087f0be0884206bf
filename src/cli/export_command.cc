/*
 * Prints the rows of one Access table as CSV or JSON Lines. RunExportCommand turns the options
 * into an ExportQuery, builds a SELECT from it, runs that on the source and streams the cursor to
 * stdout or a file. What libmdb prints on stderr is captured for the whole run and passed on at
 * the end, on success and on failure alike. The source is checked for changes after reading,
 * because rows from a file that was saved over meanwhile can't be relied on.
 */
#include "cli/export_command.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

#include "cli/export_query.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/access/libmdb_messages.h"
#include "conversion/base/error.h"
#include "conversion/platform/file_stream.h"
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
                   "True, False; a name with blanks goes in [brackets]")
      ->type_name("EXPR");
  command
      ->add_option("--order-by", arguments->order_by,
                   "sort keys, as in ORDER BY: column [ASC|DESC][, ...]; texts sort by the "
                   "database's sort order")
      ->type_name("KEYS");
  command
      ->add_option("--format", arguments->format,
                   "csv (RFC 4180, header line, NULL as an empty field) or jsonl (one JSON "
                   "object per row, NULL as null); default csv")
      ->check(CLI::IsMember({"csv", "jsonl"}));
  command->add_flag("--bom", arguments->bom,
                    "start the CSV with a UTF-8 byte-order mark, so that spreadsheet programs "
                    "read Chinese text as UTF-8");
  command
      ->add_option("-o,--output", arguments->output,
                   "write to FILE instead of standard output (\"-\": standard output)")
      ->type_name("FILE");
  // This rule depends on the value of another option, so it is tested once parsing is complete,
  // whatever order the options came in. An explicit --bom with jsonl ends as a usage error.
  command->final_callback([arguments] {
    if (arguments->bom && arguments->format != "csv") {
      throw CLI::ValidationError("--bom", "a byte-order mark is for CSV only, not for JSON Lines");
    }
  });
  command->footer(
      "Values are the texts the conversion binds: numbers in plain decimal, Yes/No as -1 or 0,\n"
      "dates as YYYY-MM-DD[Thh:mm:ss], binary as EF 82 BF and Base64.\n\n"
      "Examples:\n"
      "  ktvcat export Song.mdb OK_Language\n"
      "  ktvcat export Song.mdb ok_song --columns S_Code,S_NAME --where \"s_ifused=1\" \\\n"
      "      --order-by \"S_COUNT desc\" --format jsonl\n"
      "  ktvcat export --bom -o singers.csv Song.mdb OK_Songer   # for a spreadsheet\n");
  return command;
}

int RunExportCommand(const ExportArguments& arguments, std::ostream& out, std::ostream& err) {
  // What libmdb prints on stderr while rows are read is passed on with a
  // sentence around it; the rows themselves go to stdout untouched.
  LibmdbMessages libmdb_output(/*capture_stdout=*/false);
  const ExportQuery query{.table = arguments.table,
                          .columns = SplitColumnList(arguments.columns),
                          .where = arguments.where,
                          .order_by = arguments.order_by};
  // These three are declared outside the try block because the handlers use them: `select` to
  // trace a fault back to the user's text, `destination` to flush the rows written so far.
  ExportSelect select;
  std::ofstream file;
  std::ostream* destination = &out;
  try {
    select = BuildExportSelect(query);
    SourceDatabase source(arguments.source);
    // Run before the output file is opened, because opening truncates it. A mistake in --where
    // that is found here leaves an existing file as it was.
    std::unique_ptr<Cursor> cursor = source.ExecuteWithRows(select.sql);
    if (arguments.output != "-") {
      platform::OpenFileStream(file, arguments.output, std::ios::binary | std::ios::trunc);
      if (!file) {
        throw ConversionError("export: cannot write " + arguments.output + ": " +
                              std::strerror(errno));
      }
      destination = &file;
    }
    // Written ahead of the header line, as the mark counts only at the very start of the output.
    if (arguments.bom) *destination << kUtf8ByteOrderMark;
    try {
      WriteRows(*cursor,
                arguments.format == "jsonl" ? ExportFormat::kJsonLines : ExportFormat::kCsv,
                *destination);
    } catch (const ConversionError&) {
      // A source saved over while it is read looks damaged; say what happened.
      source.CheckUnchanged();
      throw;
    }
    // A changed source may also have been read without any error, so a successful run is checked
    // too.
    source.CheckUnchanged();
    if (file.is_open()) {
      // Closing writes out what is still buffered, so a full disk may show only here; the stream
      // is therefore tested after the close and not before.
      file.close();
      if (!file) throw ConversionError("export: cannot write " + arguments.output);
    }
  } catch (const StatementError& e) {
    // The rows already written are kept and pushed out before the message, so partial output can
    // precede a failure status.
    destination->flush();
    const std::string pointed = DescribeFaultInUserText(query, select, e);
    // Take() ends the capture of stderr first, so that the message reaches it.
    // The pointed excerpt quotes the person's own option text, raw so that the caret lines up.
    err << LibmdbNoteLine(arguments.source, libmdb_output.Take())
        << (pointed.empty() ? MessageLine(e.what()) : "ktvcat: export: " + pointed + "\n")
        << std::flush;
    return kExitFailed;
  } catch (const std::exception& e) {
    destination->flush();
    err << LibmdbNoteLine(arguments.source, libmdb_output.Take())
        << MessageLine(ExceptionMessage(e)) << std::flush;
    return kExitFailed;
  }
  // Flushed before the note, so that on a terminal the rows appear ahead of what libmdb had to say
  // about them.
  out.flush();
  err << LibmdbNoteLine(arguments.source, libmdb_output.Take()) << std::flush;
  return kExitOk;
}

}  // namespace ktvcat::cli
