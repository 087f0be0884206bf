// The text of the window's message box after a failed run (UTF-8): a Chinese
// sentence that says what went wrong in the user's terms, chosen by the
// failure's kind, then "转换失败：" and the library's own technical message,
// its long words (paths) broken so that the box fits a small screen.

#ifndef KTVCAT_APP_CORE_FAILURE_MESSAGE_H_
#define KTVCAT_APP_CORE_FAILURE_MESSAGE_H_

#include <string>
#include <string_view>

#include "conversion/base/error.h"

namespace ktvcat::app::core {

// The sentence for `kind`: every kind has one, kOther a general one that
// points to the detail below it.
std::string FailureSentence(ErrorKind kind);

// The longest run of characters without a space that a detail keeps.
inline constexpr int kDetailLineLength = 72;

// `text` (UTF-8) with every word (a run without spaces or line breaks) longer
// than `width` characters broken by line breaks into pieces of `width`
// characters (code points: a line break never splits one). A message box
// wraps lines at spaces itself, but cannot break a long path, which would
// make it wider than the screen.
std::string WrapText(std::string_view text, int width = kDetailLineLength);

// "<sentence>\n转换失败：<detail>", the detail (UTF-8) passed through WrapText.
std::string FailureMessage(ErrorKind kind, std::string_view detail);

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_FAILURE_MESSAGE_H_
