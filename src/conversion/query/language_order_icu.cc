// LanguageOrder with ICU's collation: the Linux build.

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <iterator>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/query/language_order.h"

namespace ktvcat {
namespace {

// Ideographs (and the private-use characters, which would otherwise collide
// with their stand-ins) become three units: U+4E00, an ideograph that puts
// them among the ideographs, after every other script; then two private-use
// units that ICU orders by code point: U+E000 + the code point's high bits,
// then U+E400 + its low 8 bits. (The private-use units alone would sort with
// the scripts not named in kScriptOrder, before kana.)
constexpr char16_t kIdeographMarker = 0x4E00;
constexpr char16_t kHighStandIn = 0xE000;
constexpr char16_t kLowStandIn = 0xE400;

// The order of the scripts, the same under every sort order: spaces,
// punctuation, symbols and digits first (ICU keeps them there), then every
// script not named here in ICU's order (Latin, Greek, Cyrillic, Hebrew,
// Arabic, Thai, ...), then kana (hiragana and katakana form one group), then
// Bopomofo, Hangul and the ideographs last. Tailorings that move Han or Hangul
// to the front ("zh", "ja", "ko") are overridden.
constexpr int32_t kScriptOrder[] = {UCOL_REORDER_CODE_OTHERS, USCRIPT_HIRAGANA, USCRIPT_BOPOMOFO,
                                    USCRIPT_HANGUL, USCRIPT_HAN};

bool IsIdeograph(UChar32 c) {
  if (c < 0x2E80) return false;
  if (!u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) return false;
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

bool NeedsStandIn(UChar32 c) { return (c >= 0xE000 && c <= 0xF8FF) || IsIdeograph(c); }

struct CollatorCloser {
  void operator()(UCollator* collator) const { ucol_close(collator); }
};

class IcuLanguageOrder : public LanguageOrder {
 public:
  IcuLanguageOrder(uint32_t lcid, std::string locale) : locale_(std::move(locale)) {
    char language_buffer[ULOC_LANG_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(locale_.c_str(), language_buffer, sizeof language_buffer - 1, &status);
    const std::string language = U_SUCCESS(status) ? language_buffer : "";
    ideographs_by_code_point_ = language != "zh" && language != "ja" && language != "ko";

    status = U_ZERO_ERROR;
    collator_.reset(ucol_open(locale_.c_str(), &status));
    if (U_FAILURE(status)) {
      throw ConversionError("Cannot open the ICU collation for sort order " + std::to_string(lcid) +
                            " (locale \"" + locale_ + "\"): " + u_errorName(status));
    }
    ucol_setStrength(collator_.get(), UCOL_SECONDARY);
    ucol_setAttribute(collator_.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setReorderCodes(collator_.get(), kScriptOrder, std::size(kScriptOrder), &status);
    if (U_FAILURE(status)) {
      throw ConversionError(std::string("Cannot configure the ICU collation: ") +
                            u_errorName(status));
    }
  }

  const std::string& locale() const override { return locale_; }

  void AppendSortKey(std::u16string_view units, std::string* key) override {
    Prepare(units);
    if (key_buffer_.size() < 64) key_buffer_.resize(64);
    const auto length = static_cast<int32_t>(prepared_.size());
    int32_t needed = ucol_getSortKey(collator_.get(), prepared_.data(), length, key_buffer_.data(),
                                     static_cast<int32_t>(key_buffer_.size()));
    if (needed > static_cast<int32_t>(key_buffer_.size())) {
      key_buffer_.resize(needed);
      needed = ucol_getSortKey(collator_.get(), prepared_.data(), length, key_buffer_.data(),
                               static_cast<int32_t>(key_buffer_.size()));
    }
    if (needed <= 0) {
      // ICU reports failure by a zero length; an empty key still has to sort first.
      key->push_back('\0');
      return;
    }
    // ICU's key ends with its 0 terminator; keep it as the field separator.
    key->append(reinterpret_cast<const char*>(key_buffer_.data()), needed);
  }

 private:
  // The UTF-16 that is handed to ICU: hyphens and apostrophes removed,
  // ideographs replaced by their code-point stand-ins.
  void Prepare(std::u16string_view units) {
    prepared_.clear();
    for (size_t i = 0; i < units.size(); ++i) {
      UChar32 c = units[i];
      size_t width = 1;
      if (U16_IS_LEAD(c) && i + 1 < units.size() && U16_IS_TRAIL(units[i + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, units[i + 1]);
        width = 2;
      }
      if (c == '-' || c == '\'') continue;
      if (ideographs_by_code_point_ && NeedsStandIn(c)) {
        prepared_.push_back(kIdeographMarker);
        prepared_.push_back(static_cast<char16_t>(kHighStandIn + (c >> 8)));
        prepared_.push_back(static_cast<char16_t>(kLowStandIn + (c & 0xFF)));
      } else {
        prepared_.append(units.substr(i, width));
      }
      i += width - 1;
    }
  }

  std::string locale_;
  std::unique_ptr<UCollator, CollatorCloser> collator_;
  bool ideographs_by_code_point_ = false;
  std::u16string prepared_;
  std::vector<uint8_t> key_buffer_;
};

}  // namespace

std::unique_ptr<LanguageOrder> LanguageOrder::ForLcid(uint32_t lcid) {
  char buffer[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_getLocaleForLCID(lcid, buffer, sizeof buffer - 1, &status);
  if (U_FAILURE(status) || length <= 0) return nullptr;
  return std::make_unique<IcuLanguageOrder>(lcid, std::string(buffer, length));
}

}  // namespace ktvcat
