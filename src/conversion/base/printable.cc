/*
 * Escapes what should not reach the output as it stands, in one pass from left to right over the
 * bytes. Both public functions copy ASCII directly and ask SequenceLength about every byte from
 * 0x80 up, so they agree on what counts as UTF-8. They differ in control characters, which only
 * PrintableText writes out.
 */
#include "conversion/base/printable.h"

#include <cstdint>
#include <cstdio>

namespace ktvcat {
namespace {

void AppendHex(const char* format, unsigned value, std::string* out) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  out->append(buffer);
}

// The length of the well-formed UTF-8 sequence at the start of `text`
// (2 to 4), or 0 when it is not one.
size_t SequenceLength(std::string_view text) {
  // Reads byte 0 without a check, so `text` must not be empty; the callers pass the rest of a text
  // that still has a byte at i.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(0);
  size_t length;
  uint32_t code;
  // 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only begin overlong forms, and 0xf5
  // and above would pass U+10FFFF; none of them may lead.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    // Each continuation byte adds six bits: c2 85 gives (0x02 << 6) | 0x05, which is U+0085.
    if ((byte(i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3f);
  }
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
      (code >= 0xd800 && code <= 0xdfff)) {
    return 0;
  }
  return length;
}

}  // namespace

std::string Utf8WithBadBytesEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (const size_t length = SequenceLength(text.substr(i)); length == 0) {
      AppendHex("\\x%02x", c, &out);
      // Only the one bad byte is consumed and the next is examined afresh, so e4 41 becomes
      // "\xe4A" and the A is not lost.
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c == '\n') {
      out.append("\\n");
      ++i;
    } else if (c == '\r') {
      out.append("\\r");
      ++i;
    } else if (c == '\t') {
      out.append("\\t");
      ++i;
    } else if (c < 0x80) {  // the other C0 controls and DEL
      AppendHex("\\x%02x", c, &out);
      ++i;
    } else if (const size_t length = SequenceLength(text.substr(i)); length == 0) {
      AppendHex("\\x%02x", c, &out);
      ++i;
    } else if (length == 2 && c == 0xc2 && static_cast<uint8_t>(text[i + 1]) < 0xa0) {
      AppendHex("\\u%04x", static_cast<uint8_t>(text[i + 1]), &out);  // a C1 control
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace ktvcat
