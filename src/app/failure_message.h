// The text of the window's message box after a failed run: a Chinese sentence
// that says what went wrong in the user's terms, chosen by the failure's
// kind, then "转换失败：" and the library's own technical message, wrapped
// into lines that fit a small screen.

#ifndef KTVCAT_APP_FAILURE_MESSAGE_H_
#define KTVCAT_APP_FAILURE_MESSAGE_H_

#include <QString>
#include <string>

#include "conversion/base/error.h"

namespace ktvcat::app {

// The sentence for `kind`: every kind has one, kOther a general one that
// points to the detail below it.
QString FailureSentence(ErrorKind kind);

// The longest line of a wrapped detail, in characters.
inline constexpr int kDetailLineLength = 72;

// `text` broken into lines of at most `width` characters: at a space where
// there is one (the space is dropped), else inside a long word (a path). Line
// breaks already in `text` are kept.
QString WrapText(const QString& text, int width = kDetailLineLength);

// "<sentence>\n转换失败：<detail>", the detail (UTF-8) wrapped by WrapText.
QString FailureMessage(ErrorKind kind, const std::string& detail);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_FAILURE_MESSAGE_H_
