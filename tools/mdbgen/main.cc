// mdbgen: writes Access (Jet 4) databases for tests and benchmarks.
//   mdbgen build DESCRIPTION.json OUT.mdb
//   mdbgen catalogue --songs N [--seed S] [--now YYYY-MM-DDThh:mm:ss] OUT.mdb

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "conversion/platform/file_stream.h"
#include "mdbgen/mdb_writer.h"

namespace {

// Shown by CLI11 at the head of the program's help text.
constexpr const char* kDescription =
    "mdbgen writes Microsoft Access 2000/2003 databases (Jet 4, 4 KiB pages) for tests and\n"
    "benchmarks: the catalogue (MSysObjects), table definitions, data pages, long-value pages,\n"
    "usage maps and indexes. Relationships, queries and properties are not written.\n"
    "The same arguments always give the same bytes. On any error nothing is written.";

// Shown by `mdbgen build --help`. It restates the format that ParseDescription reads, so a key or
// type added there has to be added here by hand.
constexpr const char* kBuildHelp =
    "Writes OUT.mdb from a JSON description:\n"
    "  {\"sort_order\": 1033,            (Windows LCID: 1033 General, 2052 Chinese PRC)\n"
    "   \"sort_order_version\": 0,       (0 General of Access 2000-2007, 1 of Access 2010)\n"
    "   \"format_version\": 1,           (1 Jet 4; 2 to 6 ACE 12 to 17, same page layout)\n"
    "   \"tables\": [{\"name\": \"T\",\n"
    "               \"columns\": [{\"name\": \"A\", \"type\": \"Text\", \"size\": 50,\n"
    "                            \"compressed\": true}, ...],\n"
    "               \"indexes\": [{\"name\": \"PrimaryKey\", \"columns\": [\"id\"],\n"
    "                            \"primary\": true, \"unique\": false}, ...],\n"
    "               \"rows\": [[\"x\", 1, null, ...], ...]}]}\n"
    "Types: Yes/No, Byte, Integer, Long Integer, Single, Double, Currency,\n"
    "Decimal (precision, scale), Date/Time, Text (size 1-255), Memo, OLE Object,\n"
    "Replication ID, Large Number (64-bit). Values: null is NULL, \"\" an empty text,\n"
    "numbers as JSON numbers (Currency and Decimal also as decimal strings), Yes/No as\n"
    "true/false, dates as \"YYYY-MM-DDThh:mm:ss\", OLE Object as base64, Replication ID\n"
    "as \"{...}\". Index keys: Byte, Integer and Long Integer columns.\n"
    "Shapes of files written through the database engine: per table\n"
    "  \"recorded_rows\": N               the row count the definition records;\n"
    "  \"trailing_variable_count\": true  rows end with a variable-column count of 0\n"
    "                                   although the table has no variable columns;\n"
    "  \"moved_rows\": [2, 5]             rows moved to an overflow page behind a pointer;\n"
    "  \"moved_within_page_rows\": [4]    the same, to the next place on their own page;\n"
    "  \"deleted_rows\": [3]              rows deleted: a flagged place without bytes;\n"
    "  \"orphaned_moved_rows\": [[...]]   older copies of moved rows that no pointer reaches;\n"
    "per column\n"
    "  \"deleted\": true                  out of the definition, its bytes left in the rows;\n"
    "  \"added_after_row\": N             added after the first N rows, which lack it;\n"
    "  \"number\": K                      its number in the rows (0 to columns - 1),\n"
    "                                   apart from its place in the definition.";

}  // namespace

// Parses the arguments, then hands the work to WriteDatabase or WriteCatalogue. Returns 0 on
// success and 1 with a message on stderr when either throws; usage errors and --help leave
// earlier, with the exit code CLI11 chooses.
int main(int argc, char** argv) {
  CLI::App app{kDescription, "mdbgen"};
  app.allow_windows_style_options(false);  // "/path" is a path, not an option
  // Exactly one subcommand must be given. The else branch below relies on this: when `build` was
  // not parsed, `catalogue` was.
  app.require_subcommand(1);

  // CLI11 keeps references to these variables and fills them during the parse, so they have to
  // live in main beyond the add_option calls.
  std::string description_path;
  std::string build_out;
  CLI::App* build = app.add_subcommand("build", kBuildHelp);
  build->add_option("DESCRIPTION", description_path, "JSON description")->required();
  build->add_option("OUT", build_out, "the .mdb file to write")->required();

  // The member initialisers of CatalogueOptions serve as the command's defaults: an option left
  // out keeps the value it has here.
  mdbgen::CatalogueOptions options;
  std::string catalogue_out;
  CLI::App* catalogue = app.add_subcommand(
      "catalogue",
      "Writes a synthetic karaoke catalogue: OK_Language, OK_Songer, ok_songertype,\n"
      "ok_songtype and ok_song with N songs.");
  // Both ends of the range are accepted, so 0 is valid while -1 and 20,000,001 are refused during
  // the parse, before an output file is created.
  catalogue->add_option("--songs", options.songs, "number of songs")
      ->required()
      ->check(CLI::Range(int64_t{0}, int64_t{20'000'000}));
  // capture_default_str copies the current value, 1, into the help text, so it must run after
  // `options` is initialised.
  catalogue->add_option("--seed", options.seed, "seed of the generator")->capture_default_str();
  // The default is a fixed moment, not the clock, so runs without --now still give the same bytes.
  catalogue->add_option("--now", options.now, "the moment input dates are placed around")
      ->capture_default_str();
  catalogue->add_option("OUT", catalogue_out, "the .mdb file to write")->required();

  // The macro contains its own return from main for bad arguments and for --help, so nothing below
  // runs in those cases.
  CLI11_PARSE(app, argc, argv);

  try {
    if (build->parsed()) {
      std::ifstream in;
      ktvcat::platform::OpenFileStream(in, description_path, std::ios::in);
      // Checked before parsing because the parser would see a stream that failed to open as empty
      // input, and a missing file would be reported as invalid JSON.
      if (!in) throw std::runtime_error("cannot open " + description_path);
      nlohmann::json description;
      // The parser's message gives a position but not the file. It would reach the outer handler
      // anyway, so this catch exists only to put the path in front.
      try {
        description = nlohmann::json::parse(in);
      } catch (const nlohmann::json::parse_error& e) {
        throw std::runtime_error(description_path + " is not valid JSON: " + e.what());
      }
      // ParseDescription finishes before WriteDatabase is entered, so an invalid description
      // throws before the output is started.
      mdbgen::WriteDatabase(mdbgen::ParseDescription(description), build_out);
    } else {
      mdbgen::WriteCatalogue(options, catalogue_out);
    }
  } catch (const std::exception& e) {
    // The writers' exceptions already name the table, row or file concerned, so a prefix with the
    // program's name is enough.
    std::cerr << "mdbgen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
