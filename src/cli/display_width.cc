/*
 * Measures UTF-8 text in terminal columns by decoding one code point at a time and looking it up
 * in two sorted range tables. Bytes that don't decode are counted and never stop the scan, since
 * each step consumes at least one byte.
 */
#include "cli/display_width.h"

#include <algorithm>
#include <cstdint>

#include "cli/display_width_table.h"

namespace ktvcat::cli {
namespace {

constexpr int32_t kInvalid = -1;

bool IsTrail(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Decodes the sequence at text[*at] and advances past it. An ill-formed
// sequence is consumed as its longest valid beginning (at least one byte) and
// gives kInvalid, as ICU's U8_NEXT does.
int32_t NextCodePoint(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte((*at)++);
  if (lead < 0x80) return lead;
  size_t trail_count;
  // Bounds of the first trail byte. The narrower ones below shut out overlong forms (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
  int32_t c;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail_count = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail_count = 2, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail_count = 3, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kInvalid;
  }
  for (size_t i = 0; i < trail_count; ++i) {
    if (*at >= text.size()) return kInvalid;
    const uint8_t next = byte(*at);
    // The offending byte is not consumed; it starts the next sequence.
    if (i == 0 ? (next < low || next > high) : !IsTrail(next)) return kInvalid;
    // For E4 B8 AD, c goes from 4 to 0x138 to 0x4E2D.
    c = (c << 6) | (next & 0x3F);
    ++*at;
  }
  return c;
}

// Only the last range that starts at or before c can hold it, which relies on the ranges being
// sorted and not overlapping.
bool InRanges(uint32_t c, const CodePointRange* ranges, size_t count) {
  const CodePointRange* end = ranges + count;
  const CodePointRange* after = std::upper_bound(
      ranges, end, c,
      [](uint32_t value, const CodePointRange& range) { return value < range.first; });
  return after != ranges && c <= (after - 1)->last;
}

size_t CharacterWidth(int32_t c) {
  if (c < 0) return 1;  // an invalid byte
  if (c < 0x7F && c != 0) return 1;
  const auto code_point = static_cast<uint32_t>(c);
  if (InRanges(code_point, kZeroWidthRanges, kZeroWidthRangeCount)) return 0;
  if (InRanges(code_point, kWideRanges, kWideRangeCount)) return 2;
  return 1;
}

}  // namespace

size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t at = 0; at < text.size();) width += CharacterWidth(NextCodePoint(text, &at));
  return width;
}

std::string PadToWidth(std::string text, size_t width) {
  const size_t used = DisplayWidth(text);
  // The test also keeps the unsigned subtraction from wrapping round.
  if (used < width) text.append(width - used, ' ');
  return text;
}

}  // namespace ktvcat::cli
