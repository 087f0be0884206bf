// Text as Jet 4 stores it: UTF-16LE ("UCS-2" in the Access documentation),
// or Jet 4 compressed Unicode, which starts with the bytes FF FE and then
// alternates between runs of one byte per character (characters U+0001 to
// U+00FF) and runs of two bytes per character, a zero byte switching modes.

#ifndef KTVCAT_TOOLS_MDBGEN_JET4_TEXT_H_
#define KTVCAT_TOOLS_MDBGEN_JET4_TEXT_H_

#include <string>
#include <string_view>

namespace mdbgen {

// Converts UTF-8 to UTF-16 code units; throws std::runtime_error on invalid
// UTF-8 (the message names the byte offset).
std::u16string Utf8ToUtf16(std::string_view utf8);

// The stored bytes of `text`. With `allow_compression`, the compressed form is
// used when it is shorter than plain UTF-16LE and every two-byte run can be
// held (a run character whose low byte is zero, such as U+0100 or the low half
// of many surrogate pairs, would read as a mode switch); otherwise plain
// UTF-16LE. Throws std::runtime_error for text that starts with U+FEFF in
// plain form, which readers would take for the compression marker.
std::string EncodeJet4Text(std::u16string_view text, bool allow_compression);

}  // namespace mdbgen

#endif  // KTVCAT_TOOLS_MDBGEN_JET4_TEXT_H_
