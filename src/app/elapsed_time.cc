#include "app/elapsed_time.h"

#include <time.h>

namespace ktvcat::app {

uint32_t GetTickCount32() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ms =
      static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now) { return now - start; }

QString FormatElapsedCaption(const QString& pattern, uint32_t elapsed_ms, const QLocale& locale) {
  QLocale without_groups = locale;
  without_groups.setNumberOptions(without_groups.numberOptions() | QLocale::OmitGroupSeparator);
  const double seconds = static_cast<double>(elapsed_ms) / 1000.0;
  QString caption = pattern;
  return caption.replace(QStringLiteral("%f"), without_groups.toString(seconds, 'f', 2));
}

}  // namespace ktvcat::app
