// The code paths that the fuzzers drive, shared by the libFuzzer targets and
// by the regression test that replays the inputs they once crashed on.
//
// Each entry point feeds untrusted bytes to the reader exactly as a user's
// file or statement would reach it, and turns the expected outcome (a
// ConversionError) into a returned message. Anything else (a crash, a
// sanitizer report, a leak, an exception of another type, a hang) is a fault.

#ifndef KTVCAT_FUZZ_ENTRY_POINTS_H_
#define KTVCAT_FUZZ_ENTRY_POINTS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ktvcat::fuzz {

// Writes `bytes` to the file `scratch_path` (replacing it), opens that file as
// an Access database, runs "select * from [T]" on every user table and
// renders every column of every row (a table whose name cannot be written in
// brackets is read row by row instead). Returns the ConversionError message
// when the file or a table is rejected, std::nullopt when every table was read
// to its end. Other exceptions pass through.
std::optional<std::string> ReadWholeDatabase(std::span<const uint8_t> bytes,
                                             const std::string& scratch_path);

// Writes the small fixed Access database that RunSelect evaluates statements
// on: table "T" with a column of every kind the select engine compares
// (text, integers, floating point, currency, date, Yes/No), including NULLs,
// empty texts and Chinese text. The same call always writes the same bytes.
void WriteSelectFixture(const std::string& path);

// Parses `sql` as a select statement; when it parses, runs it on the database
// at `fixture_path` and renders every column of every row. Returns the
// ConversionError message when the statement is rejected, std::nullopt when it
// ran to the end.
std::optional<std::string> RunSelect(std::string_view sql, const std::string& fixture_path);

}  // namespace ktvcat::fuzz

#endif  // KTVCAT_FUZZ_ENTRY_POINTS_H_
