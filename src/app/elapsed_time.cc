/*
 * Reads the run clock and formats the elapsed time through the window's core, converting between
 * Qt and standard strings.
 */
#include "app/elapsed_time.h"

#include <time.h>

namespace ktvcat::app {

uint32_t GetTickCount32() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  // The cast keeps the low 32 bits, so the tick starts again at 0 every 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(ms);
}

std::string DecimalSeparator(const QLocale& locale) { return locale.decimalPoint().toStdString(); }

QString FormatElapsedCaption(const QString& pattern, uint32_t elapsed_ms, const QLocale& locale) {
  return QString::fromStdString(
      core::FormatElapsedCaption(pattern.toStdString(), elapsed_ms, DecimalSeparator(locale)));
}

}  // namespace ktvcat::app
