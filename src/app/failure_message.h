// The text of the window's message box after a failed run: a Chinese sentence
// that says what went wrong in the user's terms, chosen by the failure's
// kind, then "转换失败：" and the library's own technical message, its long
// words (paths) broken so that the box fits a small screen.

#ifndef KTVCAT_APP_FAILURE_MESSAGE_H_
#define KTVCAT_APP_FAILURE_MESSAGE_H_

#include <QString>
#include <string>

#include "conversion/base/error.h"

namespace ktvcat::app {

// The sentence for `kind`: every kind has one, kOther a general one that
// points to the detail below it.
QString FailureSentence(ErrorKind kind);

// The longest run of characters without a space that a detail keeps.
inline constexpr int kDetailLineLength = 72;

// `text` with every word (a run without spaces or line breaks) longer than
// `width` characters broken by line breaks into pieces of `width`. The
// message box wraps lines at spaces itself, but cannot break a long path,
// which would make it wider than the screen.
QString WrapText(const QString& text, int width = kDetailLineLength);

// "<sentence>\n转换失败：<detail>", the detail (UTF-8) passed through WrapText.
QString FailureMessage(ErrorKind kind, const std::string& detail);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_FAILURE_MESSAGE_H_
