// The memo's text for one progress message of a run.

#ifndef KTVCAT_APP_CORE_PROGRESS_TEXT_H_
#define KTVCAT_APP_CORE_PROGRESS_TEXT_H_

#include <string>

#include "conversion/job/progress_channel.h"

namespace ktvcat::app::core {

// "<id>\t<text>": the message's id as an unsigned decimal number (0 to 65535,
// no padding), a tab, and its text (UTF-8, as the job sent it). The memo's
// whole text becomes this line, so it always shows the latest row alone.
std::string ProgressLine(const ProgressMessage& message);

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_PROGRESS_TEXT_H_
