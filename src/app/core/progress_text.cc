/*
 * Joins a message's id and its unaltered text with a tab.
 */
#include "app/core/progress_text.h"

namespace ktvcat::app::core {

std::string ProgressLine(const ProgressMessage& message) {
  std::string line = std::to_string(message.id);
  line += '\t';
  line += message.text;
  return line;
}

}  // namespace ktvcat::app::core
