// The run clock of the Qt window: the platform's 32-bit millisecond tick and
// the user's decimal separator, which the window's core turns into the
// caption (app/core/elapsed_caption.h); and the caption in Qt's terms.

#ifndef KTVCAT_APP_ELAPSED_TIME_H_
#define KTVCAT_APP_ELAPSED_TIME_H_

#include <QLocale>
#include <QString>
#include <cstdint>
#include <string>

#include "app/core/elapsed_caption.h"

namespace ktvcat::app {

using core::ElapsedMilliseconds;

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t GetTickCount32();

// The decimal separator of `locale` (UTF-8), as the caption writes it.
std::string DecimalSeparator(const QLocale& locale);

// core::FormatElapsedCaption with the decimal separator of `locale`: "转换完成使用%fs"
// and 61000 ms give "转换完成使用61.00s" with a point as the decimal separator.
QString FormatElapsedCaption(const QString& pattern, uint32_t elapsed_ms, const QLocale& locale);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_ELAPSED_TIME_H_
