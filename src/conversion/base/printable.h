// Text from a source database or the file system made safe to show a person.
//
// Table names, values and paths can hold control characters: an escape
// sequence would drive the terminal it is printed on, a line break would
// forge a line of output. Messages and listings meant for a person pass
// through PrintableText; data written for programs (exported rows, the
// catalogue itself) never do.

#ifndef KTVCAT_CONVERSION_BASE_PRINTABLE_H_
#define KTVCAT_CONVERSION_BASE_PRINTABLE_H_

#include <string>
#include <string_view>

namespace ktvcat {

// `text` with every control character written out: "\n", "\r", "\t", and
// "\xHH" for the other C0 controls, DEL and bytes that are not UTF-8;
// C1 controls (U+0080 to U+009F) as "\u0080" to "\u009f". Everything else,
// backslashes and all printable UTF-8 included, is kept. The result holds no
// control character, so applying it twice changes nothing more.
std::string PrintableText(std::string_view text);

// `text` as valid UTF-8: each byte that is not part of a well-formed UTF-8
// sequence written as "\xHH", as PrintableText writes it; everything else,
// control characters included, is kept. For text bound for a format that
// must be UTF-8 (JSON), where the control characters have escapes of the
// format's own.
std::string Utf8WithBadBytesEscaped(std::string_view text);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_BASE_PRINTABLE_H_
