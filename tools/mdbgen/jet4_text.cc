/*
 * Converts UTF-8 to UTF-16 and UTF-16 to the bytes of a stored text value. The stored form is
 * either plain little-endian UTF-16 or, when allowed and strictly shorter, a compressed form that
 * starts with ff fe and uses a zero byte to switch between one-byte and two-byte characters. Both
 * the zero byte and the ff fe mark restrict which texts each form can hold.
 */
#include "mdbgen/jet4_text.h"

#include <stdexcept>

namespace mdbgen {
namespace {

// U+0000 is left out because a zero byte is the mode switch in compressed text.
bool IsOneByte(char16_t c) { return c >= 0x0001 && c <= 0x00ff; }

void AppendUnit(std::string& out, char16_t c) {
  out.push_back(static_cast<char>(c & 0xff));
  out.push_back(static_cast<char>(c >> 8));
}

std::string Plain(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char16_t c : text) AppendUnit(out, c);
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 needs bytes, so this reservation suffices.
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead & 0xe0) == 0xc0) {
      extra = 1;
      cp = lead & 0x1f;
    } else if ((lead & 0xf0) == 0xe0) {
      extra = 2;
      cp = lead & 0x0f;
    } else if ((lead & 0xf8) == 0xf0) {
      extra = 3;
      cp = lead & 0x07;
    } else {
      throw std::runtime_error("invalid UTF-8 at byte " + std::to_string(i));
    }
    if (i + extra >= utf8.size()) {
      throw std::runtime_error("truncated UTF-8 sequence at byte " + std::to_string(i));
    }
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(utf8[i + k]);
      if ((cont & 0xc0) != 0x80) {
        throw std::runtime_error("invalid UTF-8 at byte " + std::to_string(i + k));
      }
      cp = (cp << 6) | (cont & 0x3f);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (c0 80 decodes to 0, below the two-byte minimum 0x80), surrogates and
    // values past the Unicode range.
    if (cp < kMinimum[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
      throw std::runtime_error("invalid UTF-8 at byte " + std::to_string(i));
    }
    // U+1F600 leaves 0xf600 after the subtraction and becomes the pair d83d de00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

std::string EncodeJet4Text(std::u16string_view text, bool allow_compression) {
  if (allow_compression && !text.empty()) {
    std::string out = "\xff\xfe";
    bool one_byte_mode = true;
    bool holdable = true;
    for (char16_t c : text) {
      const bool one_byte = IsOneByte(c);
      if (one_byte != one_byte_mode) {
        out.push_back('\0');
        one_byte_mode = one_byte;
      }
      if (one_byte) {
        out.push_back(static_cast<char>(c));
      } else {
        // A low byte of zero, as in U+0100, would read as a switch back to one-byte mode, so the
        // whole text falls back to the plain form.
        if ((c & 0xff) == 0) {
          holdable = false;
          break;
        }
        AppendUnit(out, c);
      }
    }
    // The mark and switches count: "abc" takes 5 bytes against 6 and is compressed, while "ab"
    // ties at 4 and stays plain.
    if (holdable && out.size() < text.size() * 2) return out;
  }
  // Stored plainly, U+FEFF gives the bytes ff fe, which would pass for the compression mark.
  if (!text.empty() && text[0] == 0xfeff) {
    throw std::runtime_error("text starting with U+FEFF cannot be stored uncompressed");
  }
  return Plain(text);
}

}  // namespace mdbgen
