// The run clock of the window: a 32-bit millisecond tick since the system
// started, and the caption text that shows how long a run took.
//
// The tick wraps after 2^32 ms (about 49.7 days); elapsed times are taken in
// unsigned 32-bit arithmetic, so a run that spans one wrap is still timed right.

#ifndef KTVCAT_APP_ELAPSED_TIME_H_
#define KTVCAT_APP_ELAPSED_TIME_H_

#include <QLocale>
#include <QString>
#include <cstdint>

namespace ktvcat::app {

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t GetTickCount32();

// `now` minus `start` modulo 2^32: the milliseconds between two ticks when
// fewer than 2^32 ms passed, across a wrap of the tick too.
uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now);

// `pattern` with its "%f" replaced by `elapsed_ms` / 1000 in seconds, in
// fixed-point notation with exactly two digits after the decimal separator of
// `locale` (rounded), without group separators: "转换完成使用%fs" and 61000 ms
// give "转换完成使用61.00s" with a point as the decimal separator.
QString FormatElapsedCaption(const QString& pattern, uint32_t elapsed_ms, const QLocale& locale);

}  // namespace ktvcat::app

#endif  // KTVCAT_APP_ELAPSED_TIME_H_
