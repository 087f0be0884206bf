// The lines ktvcat writes to a person on stderr: "ktvcat: " and a message,
// with every control character written out, since messages carry names and
// values from the source and paths from the command line.

#ifndef KTVCAT_CLI_USER_MESSAGE_H_
#define KTVCAT_CLI_USER_MESSAGE_H_

#include <exception>
#include <string>
#include <string_view>

namespace ktvcat::cli {

// "ktvcat: <message>\n", the message made printable.
std::string MessageLine(std::string_view message);

// The line that passes on what libmdb printed while `source` was read
// (lines joined by "; "), or "" when it printed nothing.
std::string LibmdbNoteLine(std::string_view source, std::string_view libmdb_text);

// The text to show for `error`: for an exception that a system limit raised
// (memory exhaustion, a thread that cannot be created), what it means with
// the limit named (base/system_limit.h); its own message otherwise.
std::string ExceptionMessage(const std::exception& error);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_USER_MESSAGE_H_
