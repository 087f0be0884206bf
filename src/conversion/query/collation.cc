/*
 * Turns UTF-8 text into byte-string sort keys, so that comparing two texts comes down to comparing
 * bytes. The constructor settles on one key builder, either Access's own keys or the system's
 * language rules, and AppendSortKey relies on exactly one of them being set. Text is first decoded
 * to UTF-16 units in a buffer that all calls on the object share, then handed to that builder.
 * Compare builds both keys afresh on every call.
 */
#include "conversion/query/collation.h"

#include <cstdint>

namespace ktvcat {
namespace {

constexpr uint32_t kLcidGeneral = 1033;
constexpr uint32_t kLcidChinesePrc = 2052;
constexpr uint32_t kLcidChineseTaiwan = 1028;

// Decodes one UTF-8 sequence at text[*at]; advances *at. Malformed input gives U+FFFD.
char32_t DecodeUtf8(std::string_view text, size_t* at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(*at);
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  int length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, and leads above 0xF4 would go past
  // U+10FFFF.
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
      // Only the lead byte is consumed, so the byte that broke the sequence is decoded on its own
      // next: E4 41 gives U+FFFD, then "A".
      ++*at;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Rejects overlong forms, values past the Unicode range and encoded surrogates; E0 80 80 decodes
  // to 0, below its minimum of 0x800.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*at;
    return 0xFFFD;
  }
  *at += length;
  return c;
}

}  // namespace

Collation::Collation(uint32_t lcid) : Collation(SortOrder{.lcid = lcid}) {}

Collation::Collation(SortOrder sort_order) : sort_order_(sort_order) {
  const uint32_t lcid = sort_order.lcid;
  // The two Chinese orders use the legacy table whatever the version byte or the Jet 3 flag says.
  if (lcid == kLcidChinesePrc || lcid == kLcidChineseTaiwan) {
    access_keys_.emplace(GeneralTable::kLegacy, lcid == kLcidChinesePrc
                                                    ? IdeographOrder::kChinesePrc
                                                    : IdeographOrder::kChineseTaiwan);
    return;
  }
  if (lcid != kLcidGeneral && lcid != 0) {
    language_ = LanguageOrder::ForLcid(lcid);
    if (language_ != nullptr) return;
  }
  // General, and every sort order that the system does not know.
  const GeneralTable table = sort_order.jet3           ? GeneralTable::kAccess97
                             : sort_order.version == 0 ? GeneralTable::kLegacy
                                                       : GeneralTable::kAccess2010;
  access_keys_.emplace(table);
}

Collation::~Collation() = default;

const std::string& Collation::locale() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string kNone;
  return language_ != nullptr ? language_->locale() : kNone;
}

void Collation::AppendSortKey(std::string_view text, std::string* key, size_t max_units) const {
  units_.clear();
  size_t at = 0;
  while (at < text.size() && units_.size() < max_units) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {  // most text is ASCII
      units_.push_back(lead);
      ++at;
      continue;
    }
    const char32_t c = DecodeUtf8(text, &at);
    if (c > 0xFFFF) {
      // A surrogate pair is never split at the limit: with one unit of room left, the text ends
      // before this character.
      if (units_.size() + 2 > max_units) break;
      // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction: U+20000 gives 0xD7C0 +
      // 0x80 = 0xD840, then 0xDC00.
      units_.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      units_.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units_.push_back(static_cast<char16_t>(c));
    }
  }
  if (access_keys_) {
    access_keys_->Append(units_, key, max_units);
  } else {
    language_->AppendSortKey(units_, key);
  }
}

int Collation::Compare(std::string_view a, std::string_view b) const {
  // AppendSortKey adds to what the string holds, so the previous call's keys must go first.
  compare_a_.clear();
  compare_b_.clear();
  AppendSortKey(a, &compare_a_);
  AppendSortKey(b, &compare_b_);
  return compare_a_.compare(compare_b_);
}

}  // namespace ktvcat
