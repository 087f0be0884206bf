// The spreadsheet writer of the Linux build, through libxlsxwriter (the
// Windows build has none: xlsx_writer_windows.cc).

#include <xlsxwriter.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <system_error>

#include "cli/xlsx_writer.h"
#include "conversion/base/error.h"
#include "conversion/platform/file.h"
#include "conversion/platform/file_stream.h"
#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"

namespace ktvcat::cli {
namespace {

// The most significant digits a spreadsheet keeps of a number (a double shown
// to 15 digits).
constexpr int kSpreadsheetDigits = 15;
// The longest text a cell holds, in characters.
constexpr size_t kMaxCellCharacters = 32767;

// Frees a workbook that was not closed, without writing it.
struct WorkbookDeleter {
  void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

// Whether the plain decimal `text` ("-12.5", "0.0001", "9007199254740993")
// keeps all its digits in a spreadsheet.
bool FitsSpreadsheetNumber(std::string_view text) {
  int digits = 0;
  bool leading = true;
  for (char c : text) {
    if (c < '0' || c > '9') {
      if (c == 'e' || c == 'E') break;  // the exponent of a rendered float
      continue;
    }
    // Leading zeros are not significant: "0.0001" counts 1 digit and "-12.5" counts 3. Zeros after
    // the first other digit do count, so "1000000000000000" has 16 and is kept as text, as
    // "9007199254740993" is.
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits <= kSpreadsheetDigits;
}

size_t CountCharacters(std::string_view utf8) {
  size_t count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and add nothing, so a three-byte character
  // counts once.
  for (char byte : utf8) count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// The column's name as the error messages quote it.
std::string ColumnLabel(const Cursor& cursor, int index) {
  return "column \"" + cursor.ColumnName(index) + "\"";
}

[[noreturn]] void ThrowLibraryError(const std::string& what, lxw_error error) {
  throw ConversionError("export: " + what + ": " + lxw_strerror(error));
}

}  // namespace

// Rows must be written in ascending order, because in constant-memory mode libxlsxwriter lets go
// of a row once a later one is begun. `kinds` needs an entry for each cursor column, as it is
// indexed without a check.
int64_t WriteXlsxRows(Cursor& cursor, std::span<const CellKind> kinds, std::string_view table,
                      const std::string& path) {
  // Constant memory: each row goes to a temporary file as it is written, so a
  // table of a million songs takes no more memory than one of a hundred.
  lxw_workbook_options options = {
      .constant_memory = LXW_TRUE, .tmpdir = nullptr, .use_zip64 = LXW_TRUE};
  // Until workbook_close the deleter owns the workbook, so an exception on the way frees it and
  // leaves no finished spreadsheet at `path`.
  std::unique_ptr<lxw_workbook, WorkbookDeleter> workbook(workbook_new_opt(path.c_str(), &options));
  if (!workbook) throw ConversionError("export: cannot start the spreadsheet " + path);
  const std::string sheet_name = SheetName(table);
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), sheet_name.c_str());
  // When the library refuses the table's name, a null name makes it choose its own default.
  if (sheet == nullptr) sheet = workbook_add_worksheet(workbook.get(), nullptr);
  if (sheet == nullptr) throw ConversionError("export: cannot add a sheet to " + path);

  // The formats belong to the workbook and are freed with it.
  lxw_format* header = workbook_add_format(workbook.get());
  format_set_bold(header);
  lxw_format* text = workbook_add_format(workbook.get());
  format_set_num_format(text, "@");
  lxw_format* date = workbook_add_format(workbook.get());
  format_set_num_format(date, "yyyy-mm-dd");
  lxw_format* time = workbook_add_format(workbook.get());
  format_set_num_format(time, "hh:mm:ss");
  lxw_format* date_time = workbook_add_format(workbook.get());
  format_set_num_format(date_time, "yyyy-mm-dd hh:mm:ss");

  const int count = cursor.ColumnCount();
  for (int i = 0; i < count; ++i) {
    // Wide enough for the dates (a narrow date cell shows "###").
    if (kinds[i] == CellKind::kDateTime) worksheet_set_column(sheet, i, i, 20, nullptr);
    const lxw_error error = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(i),
                                                   cursor.ColumnName(i).c_str(), header);
    if (error != LXW_NO_ERROR) ThrowLibraryError("the header of " + ColumnLabel(cursor, i), error);
  }
  worksheet_freeze_panes(sheet, 1, 0);

  int64_t rows = 0;
  std::string value;
  while (cursor.Next()) {
    // `rows` is also the zero-based sheet row, since the header takes row 0. Row 1048575 is the
    // last that fits; the next one throws before anything of it is written.
    if (++rows > kMaxSheetDataRows) {
      throw ConversionError("export: " + std::string(table) + " has more than " +
                            std::to_string(kMaxSheetDataRows) +
                            " rows, the most a spreadsheet's sheet holds below its header; "
                            "export it in parts with --where, or as CSV");
    }
    const auto row = static_cast<lxw_row_t>(rows);
    for (int i = 0; i < count; ++i) {
      if (cursor.ColumnIsNull(i)) continue;
      // The copy gives strtod and the library a null-terminated string, and its storage is reused
      // from cell to cell.
      value.assign(cursor.ColumnText(i));
      if (value.empty()) continue;
      const auto column = static_cast<lxw_col_t>(i);
      lxw_error error = LXW_NO_ERROR;
      bool written = false;
      if (kinds[i] == CellKind::kNumber && FitsSpreadsheetNumber(value)) {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        // The whole text must parse to a finite number. Anything else leaves `written` false and
        // falls through to the text cell below, so no value is dropped or cut short.
        if (end != nullptr && *end == '\0' && std::isfinite(number)) {
          error = worksheet_write_number(sheet, row, column, number, nullptr);
          written = true;
        }
      } else if (kinds[i] == CellKind::kDateTime) {
        const std::optional<double> serial = SpreadsheetSerialOfOleDate(cursor.ColumnDateTime(i));
        if (serial) {
          // The rendered text picks the format: a leading 'T' marks a time alone, 10 characters
          // are a date such as "2024-05-06", and anything else has both parts.
          lxw_format* format = value.front() == 'T' ? time : value.size() == 10 ? date : date_time;
          error = worksheet_write_number(sheet, row, column, *serial, format);
          written = true;
        }
      }
      if (!written) {
        // The length is checked here rather than left to the library's error, so that the message
        // can give the actual length and a way out.
        if (CountCharacters(value) > kMaxCellCharacters) {
          throw ConversionError(
              "export: " + std::string(table) + ", row " + std::to_string(rows) + ", " +
              ColumnLabel(cursor, i) + ": a text of " + std::to_string(CountCharacters(value)) +
              " characters is longer than the " + std::to_string(kMaxCellCharacters) +
              " a spreadsheet cell holds; leave the column out with --columns, "
              "or export as CSV");
        }
        error = worksheet_write_string(sheet, row, column, value.c_str(), text);
      }
      if (error != LXW_NO_ERROR) {
        ThrowLibraryError(
            "row " + std::to_string(rows) + ", " + ColumnLabel(cursor, i) + " cannot be written",
            error);
      }
    }
  }
  // Cleared so that an errno left by an earlier call is not reported as the reason for a failed
  // close. workbook_close frees the workbook even when it fails, hence release(): the deleter
  // would free it a second time.
  errno = 0;
  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) {
    // Saved at once, because building the message may change errno.
    const int system_error = errno;
    throw ConversionError(
        "export: cannot write " + path + ": " + lxw_strerror(closed) +
            (system_error != 0 ? std::string(" (") + std::strerror(system_error) + ")"
                               : std::string()),
        KindOfSystemError(std::error_code(system_error, std::generic_category())));
  }
  return rows;
}

int64_t WriteXlsx(Cursor& cursor, std::span<const CellKind> kinds, std::string_view table,
                  std::ostream& out) {
  std::string path;
  {
    // The file is created first, readable and writable by its owner only (0600), and the workbook
    // is then written under the same path. The block ends the File object's life before that
    // happens.
    platform::File file;
    const std::error_code error = platform::File::CreateUnique(
        platform::JoinPath(platform::TemporaryFolder(), "ktvcat-export-"), 0600, &file, &path);
    if (error) {
      throw ConversionError("export: cannot make a temporary file for the spreadsheet in " +
                                platform::FolderOf(path) + ": " + error.message(),
                            KindOfSystemError(error));
    }
  }
  // Declared once the file exists, so its destructor removes the file on a normal return and on an
  // exception alike. A failed removal is ignored, as it must not hide the export's own result.
  struct Remover {
    const std::string& path;
    ~Remover() { (void)platform::RemoveFile(path); }
  } remover{path};
  const int64_t rows = WriteXlsxRows(cursor, kinds, table, path);
  std::ifstream written;
  platform::OpenFileStream(written, path, std::ios::binary);
  errno = 0;
  // Inserting a stream buffer sets failbit on `out` when no character could be copied, so an empty
  // or unreadable temporary file is caught below too.
  out << written.rdbuf();
  // Forces buffered bytes out now, so that a full disk shows up in the test below and not after
  // the row count has been returned.
  out.flush();
  if (!written || !out) {
    throw ConversionError(
        "export: cannot write the output" +
            (errno != 0 ? ": " + std::string(std::strerror(errno)) : std::string()),
        KindOfSystemError(std::error_code(errno, std::generic_category())));
  }
  return rows;
}

}  // namespace ktvcat::cli
