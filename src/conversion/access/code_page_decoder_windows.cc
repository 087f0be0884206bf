// CodePageDecoder (text_decoder.h) with Windows' own code pages
// (MultiByteToWideChar): the Windows build, which has no ICU.

#include <windows.h>

#include <string>

#include "conversion/access/text_decoder.h"
#include "conversion/base/error.h"

namespace ktvcat {

struct CodePageDecoder::Converter {
  UINT code_page = 1252;
};

CodePageDecoder::CodePageDecoder(uint16_t code_page) : converter_(std::make_unique<Converter>()) {
  const unsigned cp = code_page == 0 ? 1252 : code_page;
  if (!::IsValidCodePage(cp)) {
    throw ConversionError("the text of this Access database uses code page " + std::to_string(cp) +
                          ", which Windows cannot convert");
  }
  converter_->code_page = cp;
}

CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::Append(std::span<const uint8_t> bytes, std::string* out) {
  if (bytes.empty()) return;
  units_.resize(bytes.size() * 2 + 2);
  const int n = ::MultiByteToWideChar(
      converter_->code_page, 0, reinterpret_cast<const char*>(bytes.data()),
      static_cast<int>(bytes.size()), reinterpret_cast<wchar_t*>(units_.data()),
      static_cast<int>(units_.size()));
  if (n <= 0) {
    throw ConversionError("cannot convert text from the database's code page " +
                          std::to_string(converter_->code_page) + " (Windows error " +
                          std::to_string(::GetLastError()) + ")");
  }
  AppendUtf8FromUtf16(std::span<const char16_t>(units_.data(), static_cast<size_t>(n)), out);
}

}  // namespace ktvcat
