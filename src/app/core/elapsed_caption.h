// How long a run took, as the window's caption says it: elapsed milliseconds
// between two 32-bit ticks, and the caption text with the seconds in it.
//
// The tick (milliseconds since the system started, truncated to 32 bits) is
// read by the view from its platform; it wraps after 2^32 ms (about 49.7
// days), and elapsed times are taken in unsigned 32-bit arithmetic, so a run
// that spans one wrap is still timed right.

#ifndef KTVCAT_APP_CORE_ELAPSED_CAPTION_H_
#define KTVCAT_APP_CORE_ELAPSED_CAPTION_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace ktvcat::app::core {

// `now` minus `start` modulo 2^32: the milliseconds between two ticks when
// fewer than 2^32 ms passed, across a wrap of the tick too.
uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now);

// `pattern` (UTF-8) with every "%f" replaced by `elapsed_ms` / 1000 in
// seconds: fixed-point, exactly two digits after `decimal_separator` (the
// user's, given by the view; UTF-8, any length), rounded half up from the
// double elapsed_ms / 1000.0, ASCII digits, no group separators. "转换完成使用%fs" and 61000 ms
// give "转换完成使用61.00s" with "." as the separator.
std::string FormatElapsedCaption(std::string_view pattern, uint32_t elapsed_ms,
                                 std::string_view decimal_separator);

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_ELAPSED_CAPTION_H_
