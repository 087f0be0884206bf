// The spreadsheet writer of the Windows build: libxlsxwriter has no MinGW
// build, so this ktvcat writes no spreadsheets and says so, pointing to CSV,
// which every spreadsheet program opens.

#include "cli/xlsx_writer.h"
#include "conversion/base/error.h"

namespace ktvcat::cli {
namespace {

[[noreturn]] void RefuseSpreadsheet() {
  throw ConversionError(
      "export: this build of ktvcat cannot write spreadsheets (xlsx); use --format csv");
}

}  // namespace

int64_t WriteXlsxRows(Cursor&, std::span<const CellKind>, std::string_view, const std::string&) {
  RefuseSpreadsheet();
}

int64_t WriteXlsx(Cursor&, std::span<const CellKind>, std::string_view, std::ostream&) {
  RefuseSpreadsheet();
}

}  // namespace ktvcat::cli
