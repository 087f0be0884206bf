// The failure box's texts of the window's core (app/core/failure_message.h)
// as Qt strings, for the Qt window and its tests.

#ifndef KTVCAT_APP_FAILURE_MESSAGE_H_
#define KTVCAT_APP_FAILURE_MESSAGE_H_

#include <QString>
#include <string>

#include "app/core/failure_message.h"
#include "conversion/base/error.h"

namespace ktvcat::app {

// The Chinese sentence for `kind` (core::FailureSentence).
QString FailureSentence(ErrorKind kind);

// "<sentence>\n转换失败：<detail>", its long words broken (core::FailureMessage).
QString FailureMessage(ErrorKind kind, const std::string& detail);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_FAILURE_MESSAGE_H_
