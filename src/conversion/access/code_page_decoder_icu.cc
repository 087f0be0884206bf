// CodePageDecoder (text_decoder.h) with ICU's converters: the Linux build.

#include <unicode/ucnv.h>

#include "conversion/access/text_decoder.h"
#include "conversion/base/error.h"

namespace ktvcat {

struct CodePageDecoder::Converter {
  UConverter* handle = nullptr;
  ~Converter() {
    if (handle != nullptr) ucnv_close(handle);
  }
};

CodePageDecoder::CodePageDecoder(uint16_t code_page) : converter_(std::make_unique<Converter>()) {
  const unsigned cp = code_page == 0 ? 1252 : code_page;
  UErrorCode status = U_ZERO_ERROR;
  for (const std::string& name :
       {"windows-" + std::to_string(cp), "cp" + std::to_string(cp), "ibm-" + std::to_string(cp)}) {
    status = U_ZERO_ERROR;
    converter_->handle = ucnv_open(name.c_str(), &status);
    if (U_SUCCESS(status) && converter_->handle != nullptr) return;
  }
  throw ConversionError("the text of this Access database uses code page " + std::to_string(cp) +
                        ", which ICU cannot convert (" + u_errorName(status) + ")");
}

CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::Append(std::span<const uint8_t> bytes, std::string* out) {
  if (bytes.empty()) return;
  units_.resize(bytes.size() * 2 + 2);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(converter_->handle, reinterpret_cast<UChar*>(units_.data()),
                                  static_cast<int32_t>(units_.size()),
                                  reinterpret_cast<const char*>(bytes.data()),
                                  static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) {
    throw ConversionError(std::string("cannot convert text from the database's code page: ") +
                          u_errorName(status));
  }
  AppendUtf8FromUtf16(std::span<const char16_t>(units_.data(), static_cast<size_t>(n)), out);
}

}  // namespace ktvcat
