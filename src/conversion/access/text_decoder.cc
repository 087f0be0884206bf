/*
 * Appends UTF-8 for UTF-16 text to the caller's string and leaves what it already holds in place.
 * The entry points feed a Utf16Appender, which holds back a high surrogate until the next unit
 * shows whether the two form a pair. Its destructor flushes a surrogate still waiting, so the
 * output is complete only once the appender is gone.
 */
#include "conversion/access/text_decoder.h"

namespace ktvcat {
namespace {

void AppendCodePoint(uint32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
    return;
  }
  // One append per character rather than one push_back per byte.
  char bytes[4];
  size_t size;
  if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | c >> 6);
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    size = 2;
  } else if (c < 0x10000) {
    bytes[0] = static_cast<char>(0xE0 | c >> 12);
    bytes[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    size = 3;
  } else {
    bytes[0] = static_cast<char>(0xF0 | c >> 18);
    bytes[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    size = 4;
  }
  out->append(bytes, size);
}

// Appends UTF-16 units one by one, pairing surrogates across calls.
class Utf16Appender {
 public:
  explicit Utf16Appender(std::string* out) : out_(out) {}
  ~Utf16Appender() { Flush(); }

  // Adds a run of ASCII units (each below 0x80) at once.
  void AddAscii(const uint8_t* units, size_t count) {
    // A waiting high surrogate cannot pair with ASCII, so its U+FFFD must go out before the run.
    Flush();
    out_->append(reinterpret_cast<const char*>(units), count);
  }

  void Add(uint32_t unit) {
    if (unit < 0x80 && high_ == 0) {
      out_->push_back(static_cast<char>(unit));  // The common case, kept short.
      return;
    }
    if (high_ != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendCodePoint(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00), out_);
        high_ = 0;
        return;
      }
      // The waiting surrogate stays unpaired; the current unit is still handled below and may
      // itself start a new pair.
      Flush();
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_ = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendCodePoint(0xFFFD, out_);
    } else {
      AppendCodePoint(unit, out_);
    }
  }

 private:
  void Flush() {
    if (high_ != 0) AppendCodePoint(0xFFFD, out_);
    high_ = 0;
  }

  std::string* out_;
  uint32_t high_ = 0;
};

}  // namespace

void AppendUtf8FromUtf16Le(std::span<const uint8_t> bytes, std::string* out) {
  out->reserve(out->size() + bytes.size());
  Utf16Appender appender(out);
  // Comparing i + 1 rather than size() - 1 keeps empty input from wrapping around.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    appender.Add(bytes[i] | bytes[i + 1] << 8);
  }
}

void AppendUtf8FromUtf16(std::span<const char16_t> units, std::string* out) {
  Utf16Appender appender(out);
  for (const char16_t unit : units) appender.Add(unit);
}

void AppendJet4Text(std::span<const uint8_t> bytes, std::string* out) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    AppendUtf8FromUtf16Le(bytes, out);
    return;
  }
  out->reserve(out->size() + bytes.size());
  Utf16Appender appender(out);
  bool compressed = true;
  size_t i = 2;
  // After the marker, 41 00 2D 4E 00 42 gives A, then U+4E2D from the two-byte run, then B.
  while (i < bytes.size()) {
    // Tested only where a character starts, so the zero high byte of a two-byte unit such as 41 00
    // switches nothing.
    if (bytes[i] == 0) {
      compressed = !compressed;
      ++i;
    } else if (compressed) {
      // Compressed runs are mostly ASCII (codes, paths, input codes): copy them whole.
      size_t end = i;
      while (end < bytes.size() && bytes[end] != 0 && bytes[end] < 0x80) ++end;
      if (end > i) {
        appender.AddAscii(&bytes[i], end - i);
        i = end;
      } else {
        // A byte from 0x80 up is its own Latin-1 code point: E9 becomes U+00E9, written as C3 A9.
        appender.Add(bytes[i++]);
      }
    } else if (i + 1 < bytes.size()) {
      appender.Add(bytes[i] | bytes[i + 1] << 8);
      i += 2;
    } else {
      break;
    }
  }
}

}  // namespace ktvcat
