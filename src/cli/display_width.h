// How many terminal columns a UTF-8 text takes: East Asian wide and fullwidth
// characters take two, combining marks and other zero-width characters none,
// everything else one (ambiguous-width characters too, as most terminals set
// up for Chinese text draw them). Judged by a table made from ICU's character
// properties (display_width_table.h), the same in every build.

#ifndef KTVCAT_CLI_DISPLAY_WIDTH_H_
#define KTVCAT_CLI_DISPLAY_WIDTH_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace ktvcat::cli {

// The columns `text` takes; an invalid byte counts as one column.
size_t DisplayWidth(std::string_view text);

// `text` with spaces appended up to `width` columns (unchanged when wider).
std::string PadToWidth(std::string text, size_t width);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_DISPLAY_WIDTH_H_
