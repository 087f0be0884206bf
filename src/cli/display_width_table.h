// The terminal column widths of the code points, as ranges (generated from
// ICU by tools/unicode_tables/generate_cli_tables into
// display_width_table.cc, so that no ICU is needed at run time and every
// build measures the same).

#ifndef KTVCAT_CLI_DISPLAY_WIDTH_TABLE_H_
#define KTVCAT_CLI_DISPLAY_WIDTH_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ktvcat::cli {

// The code points first to last, both included.
struct CodePointRange {
  uint32_t first;
  uint32_t last;
};

// Zero-width code points (non-spacing and enclosing marks, format characters,
// U+0000), in ascending order, not overlapping.
extern const CodePointRange kZeroWidthRanges[];
extern const size_t kZeroWidthRangeCount;

// Two-column code points (East Asian Wide and Fullwidth), likewise.
extern const CodePointRange kWideRanges[];
extern const size_t kWideRangeCount;

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_DISPLAY_WIDTH_TABLE_H_
