/*
 * Converts the core's failure texts from UTF-8 standard strings to QString, leaving the wording to
 * the core.
 */
#include "app/failure_message.h"

namespace ktvcat::app {

QString FailureSentence(ErrorKind kind) {
  return QString::fromStdString(core::FailureSentence(kind));
}

QString FailureMessage(ErrorKind kind, const std::string& detail) {
  return QString::fromStdString(core::FailureMessage(kind, detail));
}

}  // namespace ktvcat::app
