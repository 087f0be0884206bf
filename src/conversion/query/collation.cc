#include "conversion/query/collation.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>

#include <iterator>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

constexpr uint32_t kLcidGeneral = 1033;
constexpr uint32_t kLcidChinesePrc = 2052;
constexpr uint32_t kLcidChineseTaiwan = 1028;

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

// Decodes one UTF-8 sequence at text[*at]; advances *at. Malformed input gives U+FFFD.
UChar32 DecodeUtf8(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*at);
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  int length = 0;
  UChar32 c = 0;
  UChar32 minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++*at;
    return 0xFFFD;
  }
  if (*at + length > text.size()) {
    ++*at;
    return 0xFFFD;
  }
  for (int i = 1; i < length; ++i) {
    const unsigned char next = byte(*at + i);
    if ((next & 0xC0) != 0x80) {
      ++*at;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*at;
    return 0xFFFD;
  }
  *at += length;
  return c;
}

}  // namespace

void Collation::CollatorCloser::operator()(UCollator* collator) const { ucol_close(collator); }

Collation::Collation(uint32_t lcid) : Collation(SortOrder{.lcid = lcid}) {}

Collation::Collation(SortOrder sort_order) : sort_order_(sort_order) {
  const uint32_t lcid = sort_order.lcid;
  if (lcid == kLcidChinesePrc || lcid == kLcidChineseTaiwan) {
    access_keys_.emplace(GeneralTable::kLegacy, lcid == kLcidChinesePrc
                                                    ? IdeographOrder::kChinesePrc
                                                    : IdeographOrder::kChineseTaiwan);
    return;
  }
  if (lcid != kLcidGeneral && lcid != 0) {
    char buffer[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, buffer, sizeof buffer - 1, &status);
    if (U_SUCCESS(status) && length > 0) {
      locale_.assign(buffer, length);
      OpenIcu();
      return;
    }
  }
  // General, and every sort order that ICU does not know.
  const GeneralTable table = sort_order.jet3           ? GeneralTable::kAccess97
                             : sort_order.version == 0 ? GeneralTable::kLegacy
                                                       : GeneralTable::kAccess2010;
  access_keys_.emplace(table);
}

void Collation::OpenIcu() {
  std::string language;
  char language_buffer[ULOC_LANG_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLanguage(locale_.c_str(), language_buffer, sizeof language_buffer - 1, &status);
  if (U_SUCCESS(status)) language = language_buffer;
  ideographs_by_code_point_ = language != "zh" && language != "ja" && language != "ko";

  status = U_ZERO_ERROR;
  collator_.reset(ucol_open(locale_.c_str(), &status));
  if (U_FAILURE(status)) {
    throw ConversionError("Cannot open the ICU collation for sort order " +
                          std::to_string(sort_order_.lcid) + " (locale \"" + locale_ +
                          "\"): " + u_errorName(status));
  }
  ucol_setStrength(collator_.get(), UCOL_SECONDARY);
  ucol_setAttribute(collator_.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
  ucol_setReorderCodes(collator_.get(), kScriptOrder, std::size(kScriptOrder), &status);
  if (U_FAILURE(status)) {
    throw ConversionError(std::string("Cannot configure the ICU collation: ") +
                          u_errorName(status));
  }
}

Collation::~Collation() = default;

void Collation::Prepare(std::string_view text, size_t max_units) const {
  units_.clear();
  size_t consumed = 0;  // UTF-16 units of the original text
  size_t at = 0;
  while (at < text.size()) {
    const UChar32 c = DecodeUtf8(text, &at);
    const size_t width = c > 0xFFFF ? 2 : 1;
    if (consumed + width > max_units) break;
    consumed += width;
    if (c == '-' || c == '\'') continue;
    if (ideographs_by_code_point_ && NeedsStandIn(c)) {
      units_.push_back(kIdeographMarker);
      units_.push_back(static_cast<char16_t>(kHighStandIn + (c >> 8)));
      units_.push_back(static_cast<char16_t>(kLowStandIn + (c & 0xFF)));
    } else if (c > 0xFFFF) {
      units_.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      units_.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units_.push_back(static_cast<char16_t>(c));
    }
  }
}

void Collation::AppendSortKey(std::string_view text, std::string* key, size_t max_units) const {
  if (access_keys_) {
    units_.clear();
    size_t at = 0;
    while (at < text.size() && units_.size() < max_units) {
      const unsigned char lead = static_cast<unsigned char>(text[at]);
      if (lead < 0x80) {  // most text is ASCII
        units_.push_back(lead);
        ++at;
        continue;
      }
      const UChar32 c = DecodeUtf8(text, &at);
      if (c > 0xFFFF) {
        if (units_.size() + 2 > max_units) break;
        units_.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
        units_.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
      } else {
        units_.push_back(static_cast<char16_t>(c));
      }
    }
    access_keys_->Append(units_, key, max_units);
    return;
  }
  Prepare(text, max_units);
  if (key_buffer_.size() < 64) key_buffer_.resize(64);
  const auto length = static_cast<int32_t>(units_.size());
  int32_t needed = ucol_getSortKey(collator_.get(), units_.data(), length, key_buffer_.data(),
                                   static_cast<int32_t>(key_buffer_.size()));
  if (needed > static_cast<int32_t>(key_buffer_.size())) {
    key_buffer_.resize(needed);
    needed = ucol_getSortKey(collator_.get(), units_.data(), length, key_buffer_.data(),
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

int Collation::Compare(std::string_view a, std::string_view b) const {
  compare_a_.clear();
  compare_b_.clear();
  AppendSortKey(a, &compare_a_);
  AppendSortKey(b, &compare_b_);
  return compare_a_.compare(compare_b_);
}

}  // namespace ktvcat
