// Decoding of the text that Access stores into UTF-8.
//
// Jet 4 and later store text as UTF-16LE, optionally in the "compressed
// Unicode" form (marker FF FE, then runs of one-byte Latin-1 characters and of
// two-byte units, switched by a 0 byte). Jet 3 stores text in the Windows code
// page that the file header names. Output is standard UTF-8: a surrogate pair
// becomes one four-byte sequence; an unpaired surrogate becomes U+FFFD.

#ifndef KTVCAT_CONVERSION_ACCESS_TEXT_DECODER_H_
#define KTVCAT_CONVERSION_ACCESS_TEXT_DECODER_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ktvcat {

// Appends the UTF-8 form of the UTF-16LE units in `bytes` (an odd last byte is ignored).
void AppendUtf8FromUtf16Le(std::span<const uint8_t> bytes, std::string* out);

// Appends the UTF-8 form of the UTF-16 `units`.
void AppendUtf8FromUtf16(std::span<const char16_t> units, std::string* out);

// Appends the UTF-8 form of Jet 4 text, compressed or not.
void AppendJet4Text(std::span<const uint8_t> bytes, std::string* out);

// Converts text of one Windows code page to UTF-8: with ICU's converter on
// Linux (code_page_decoder_icu.cc), with Windows' own (MultiByteToWideChar)
// on Windows (code_page_decoder_windows.cc). A byte that the code page does
// not define becomes U+FFFD (Windows) or ICU's substitute.
class CodePageDecoder {
 public:
  // `code_page` 0 means Windows-1252. Throws ConversionError when the system
  // knows no converter for the code page.
  explicit CodePageDecoder(uint16_t code_page);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // Appends the UTF-8 form of `bytes`.
  void Append(std::span<const uint8_t> bytes, std::string* out);

 private:
  struct Converter;
  std::unique_ptr<Converter> converter_;
  std::vector<char16_t> units_;
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_TEXT_DECODER_H_
