// The text of the window's message box after a failed run: a Chinese sentence
// that says what went wrong in the user's terms, chosen by the failure's
// kind, then "转换失败：" and the library's own technical message.

#ifndef KTVCAT_APP_FAILURE_MESSAGE_H_
#define KTVCAT_APP_FAILURE_MESSAGE_H_

#include <QString>
#include <string>

#include "conversion/base/error.h"

namespace ktvcat::app {

// The sentence for `kind`; empty for ErrorKind::kOther, which has none.
QString FailureSentence(ErrorKind kind);

// "<sentence>\n转换失败：<detail>", or "转换失败：<detail>" when the kind has
// no sentence. `detail` is UTF-8.
QString FailureMessage(ErrorKind kind, const std::string& detail);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_FAILURE_MESSAGE_H_
