// Texts that SQLite stores as integers, bound as those integers.
//
// A column of INTEGER affinity stores a bound text that spells an integer as
// that integer. Binding the integer itself stores the same value and spares
// SQLite the conversion, as long as the text is the integer's own decimal
// text: an optional '-', then digits without a leading zero ("0" alone, not
// "-0"), within the 64-bit range. Any other text is bound as text, and SQLite
// converts it (or not) as it always did: "01", "+1", " 1", "1.0" and
// "9223372036854775808" among them.

#ifndef KTVCAT_CONVERSION_SQLITE_INTEGER_TEXT_H_
#define KTVCAT_CONVERSION_SQLITE_INTEGER_TEXT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace ktvcat {

// The integer whose decimal text `text` is, or nullopt when `text` is any
// other text.
std::optional<int64_t> CanonicalInteger(std::string_view text);

// Whether a column declared with type `declared_type` has INTEGER affinity:
// SQLite's first rule, the type contains "INT" in any case ("smallint",
// "int", "BIGINT").
bool HasIntegerAffinity(std::string_view declared_type);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_SQLITE_INTEGER_TEXT_H_
