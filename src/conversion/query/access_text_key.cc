#include "conversion/query/access_text_key.h"

#include "conversion/query/han_order.h"

namespace ktvcat {
namespace {

constexpr uint8_t kEndOfText = 0x01;
constexpr uint8_t kEndOfKey = 0x00;
constexpr uint8_t kPlaceholder = 0x02;
// A removed character is recorded as <position word> 0x06 <its code>, the
// position word being (7 + 4 * position) with the high bit set.
constexpr int kUnprintableFirstPosition = 7;
constexpr int kUnprintablePositionStep = 4;
constexpr int kUnprintablePositionFlag = 0x8000;
constexpr uint8_t kUnprintableMark = 0x06;
// Kana flags: two bits each, three to a byte under 0x80, then a fixed tail.
constexpr uint8_t kKanaFlagsByte = 0x80;
constexpr uint8_t kKanaFlagOne = 0x02;
constexpr uint8_t kKanaFlagOther = 0x03;
constexpr uint8_t kKanaFlagsTail[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr uint8_t kKanaFlagsBeforeUnprintable = 0xFF;
// The extra byte of a surrogate unit.
constexpr uint8_t kSurrogateExtra = 0x3F;
constexpr uint8_t kSurrogateExtraOuterPlanes = 0x3E;
// High surrogates weigh their unit moved by a fixed distance: all of them in
// the legacy table; in the 2010 table U+D800-D83F by the first distance,
// U+D840-D87F by the second, U+D880-DB7F not at all, U+DB80-DBFF by the third.
constexpr int kHighSurrogateShift = -10238;
constexpr int kSecondPlaneShift = 9666;
constexpr int kHighPlanesShift = 9090;
// An ideograph placed after a weight (or after everything) under the Chinese
// orders: two 0xFF bytes, above every legacy code (the highest is U+F8FF's,
// 0xFF 0x33) and every weight, then its order as three digits of base 254
// from 0x02, so that no 0x00 or 0x01 appears.
constexpr uint8_t kAfterLead = 0xFF;
constexpr uint32_t kOrderBase = 254;
constexpr uint8_t kOrderDigitOffset = 0x02;
// No unit below this one is an ideograph (CJK Extension A starts here).
constexpr char16_t kFirstIdeographUnit = 0x3400;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendBytes(const uint8_t* bytes, size_t length, std::string* key) {
  key->append(reinterpret_cast<const char*>(bytes), length);
}

void AppendWord(uint32_t word, std::string* key) {
  key->push_back(static_cast<char>((word >> 8) & 0xFF));
  key->push_back(static_cast<char>(word & 0xFF));
}

// The inline word of a low surrogate: its place in the 1024-unit block,
// weighed in runs that skip the bytes 0x00 and 0x01.
uint32_t LowSurrogateWord(char16_t unit) {
  const int place = (unit - 0xDC00) % 1024;
  int shift = 9984;
  if (place < 8) {
    shift = 9992;
  } else if (place < 8 + 254) {
    shift = 9990;
  } else if (place < 8 + 2 * 254) {
    shift = 9988;
  } else if (place < 8 + 3 * 254) {
    shift = 9986;
  }
  return unit - shift;
}

// A surrogate unit's inline word and extra byte; false when the table gives
// it no weight (ignored).
bool SurrogateCode(GeneralTable table, char16_t unit, uint32_t* word, uint8_t* extra) {
  if (IsLowSurrogate(unit)) {
    *word = LowSurrogateWord(unit);
    *extra = kSurrogateExtra;
    return true;
  }
  if (table == GeneralTable::kLegacy || unit < 0xD840) {
    *word = unit + kHighSurrogateShift;
    *extra = kSurrogateExtra;
    return true;
  }
  if (unit < 0xD880) {
    *word = unit + kSecondPlaneShift;
    *extra = kSurrogateExtraOuterPlanes;
    return true;
  }
  if (unit < 0xDB80) return false;
  *word = unit + kHighPlanesShift;
  *extra = kSurrogateExtraOuterPlanes;
  return true;
}

void AppendAfter(uint32_t order, std::string* key) {
  key->push_back(static_cast<char>(kAfterLead));
  key->push_back(static_cast<char>(kAfterLead));
  key->push_back(static_cast<char>(order / (kOrderBase * kOrderBase) + kOrderDigitOffset));
  key->push_back(static_cast<char>(order / kOrderBase % kOrderBase + kOrderDigitOffset));
  key->push_back(static_cast<char>(order % kOrderBase + kOrderDigitOffset));
}

const IndexCodeTable& CodesOf(GeneralTable table) {
  switch (table) {
    case GeneralTable::kAccess2010:
      return General2010Codes();
    case GeneralTable::kAccess97:
      return Access97GeneralCodes();
    case GeneralTable::kLegacy:
      break;
  }
  return LegacyGeneralCodes();
}

}  // namespace

AccessTextKey::AccessTextKey(GeneralTable table, IdeographOrder ideographs)
    : table_(table), ideographs_(ideographs), codes_(&CodesOf(table)) {}

bool AccessTextKey::AppendIdeograph(std::u16string_view units, size_t* i, std::string* key) const {
  const char16_t unit = units[*i];
  char32_t code_point = unit;
  size_t width = 1;
  if (IsHighSurrogate(unit) && *i + 1 < units.size() && IsLowSurrogate(units[*i + 1])) {
    code_point = 0x10000 + ((unit - 0xD800) << 10) + (units[*i + 1] - 0xDC00);
    width = 2;
  }
  const bool prc = ideographs_ == IdeographOrder::kChinesePrc;
  const IdeographWeight weight =
      prc ? ChinesePrcWeight(code_point) : ChineseTaiwanWeight(code_point);
  if (weight.form == IdeographForm::kNone) return false;
  if (weight.form != IdeographForm::kAfterAll) AppendWord(weight.weight, key);
  if (weight.form != IdeographForm::kWeight)
    AppendAfter(prc ? HanRank(code_point) : code_point, key);
  *i += width - 1;
  return true;
}

void AccessTextKey::Append(std::u16string_view units, std::string* key, size_t max_units) const {
  if (units.size() > max_units) units = units.substr(0, max_units);
  while (!units.empty() && units.back() == u' ') units.remove_suffix(1);
  if (table_ == GeneralTable::kAccess97) {
    AppendAccess97(units, key);
  } else {
    AppendJet4(units, key);
  }
}

void AccessTextKey::FillPlaceholders(int position) const {
  extra_started_ = true;
  if (extra_characters_ < position) {
    extra_.insert(extra_.end(), position - extra_characters_, kPlaceholder);
    extra_characters_ = position;
  }
}

void AccessTextKey::AddExtra(int position, const uint8_t* bytes, size_t length) const {
  FillPlaceholders(position);
  extra_.insert(extra_.end(), bytes, bytes + length);
  ++extra_characters_;
}

// A modifier changes the last extra byte (a combining mark on the character
// before it) and does not count as a character of its own.
void AccessTextKey::AddModifier(int position, uint8_t modifier) const {
  FillPlaceholders(position);
  if (!extra_.empty()) {
    extra_.back() = static_cast<uint8_t>(extra_.back() + modifier);
  } else {
    extra_.push_back(modifier);
    unprintable_prefix_ = 1;
  }
}

// The position counts the extra bytes, written or still to come, not the
// characters, once there are extra bytes at all.
void AccessTextKey::AddUnprintable(int position, const uint8_t* bytes, size_t length) const {
  int place = position;
  if (extra_started_) {
    place = static_cast<int>(extra_.size()) + position - extra_characters_ - unprintable_prefix_;
  }
  const int word =
      (kUnprintableFirstPosition + kUnprintablePositionStep * place) | kUnprintablePositionFlag;
  unprintable_.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
  unprintable_.push_back(static_cast<uint8_t>(word & 0xFF));
  unprintable_.push_back(kUnprintableMark);
  unprintable_.insert(unprintable_.end(), bytes, bytes + length);
}

void AccessTextKey::AppendJet4(std::u16string_view units, std::string* key) const {
  extra_.clear();
  unprintable_.clear();
  kana_flags_.clear();
  extra_started_ = false;
  extra_characters_ = 0;
  unprintable_prefix_ = 0;

  const IndexCodeTable& codes = *codes_;
  int position = 0;  // characters with inline bytes so far
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (ideographs_ != IdeographOrder::kGeneral && unit >= kFirstIdeographUnit &&
        AppendIdeograph(units, &i, key)) {
      ++position;
      continue;
    }
    const IndexCode code = codes[unit];
    const IndexCodeKind kind = code.kind();
    if (kind == IndexCodeKind::kSimple) {
      AppendBytes(codes.BytesOf(code), code.inline_length(), key);
      ++position;
      continue;
    }
    const uint8_t* bytes = codes.BytesOf(code);
    const uint8_t* extra = bytes + code.inline_length();
    switch (kind) {
      case IndexCodeKind::kSimple:  // handled above
      case IndexCodeKind::kSignificant:
        AppendBytes(bytes, code.inline_length(), key);
        ++position;
        break;
      case IndexCodeKind::kInternational:
        AppendBytes(bytes, code.inline_length(), key);
        AddExtra(position, extra, code.extra_length());
        ++position;
        break;
      case IndexCodeKind::kInternationalExt:
        AppendBytes(bytes, code.inline_length(), key);
        if (code.extra_length() > 0) AddExtra(position, extra, code.extra_length());
        kana_flags_.push_back(code.flag_one() ? kKanaFlagOne : kKanaFlagOther);
        ++position;
        break;
      case IndexCodeKind::kUnprintable:
        AddUnprintable(position, extra, code.extra_length());
        break;
      case IndexCodeKind::kUnprintableExt:
        AddModifier(position, extra[0]);
        break;
      case IndexCodeKind::kSurrogate: {
        uint32_t word = 0;
        uint8_t surrogate_extra = 0;
        if (!SurrogateCode(table_, unit, &word, &surrogate_extra)) break;
        AppendWord(word, key);
        AddExtra(position, &surrogate_extra, 1);
        ++position;
        break;
      }
      case IndexCodeKind::kIgnored:
        break;
    }
  }
  key->push_back(static_cast<char>(kEndOfText));

  // Placeholders (and anything up to 0x02) at the end of the extra bytes say nothing.
  while (!extra_.empty() && extra_.back() <= kPlaceholder) extra_.pop_back();
  if (!extra_.empty() || !unprintable_.empty() || !kana_flags_.empty()) {
    AppendBytes(extra_.data(), extra_.size(), key);
    if (!unprintable_.empty() || !kana_flags_.empty()) {
      key->push_back(static_cast<char>(kEndOfText));
      key->push_back(static_cast<char>(kEndOfText));
      if (!kana_flags_.empty()) {
        // Trailing "other" flags say nothing either; the tail is written regardless.
        while (!kana_flags_.empty() && kana_flags_.back() == kKanaFlagOther) kana_flags_.pop_back();
        uint8_t byte = kKanaFlagsByte;
        int in_byte = 0;
        for (const uint8_t flag : kana_flags_) {
          byte = static_cast<uint8_t>(byte | (flag << ((2 - in_byte) * 2)));
          if (++in_byte == 3) {
            key->push_back(static_cast<char>(byte));
            byte = kKanaFlagsByte;
            in_byte = 0;
          }
        }
        if (in_byte > 0) key->push_back(static_cast<char>(byte));
        AppendBytes(kKanaFlagsTail, sizeof kKanaFlagsTail, key);
        if (!unprintable_.empty()) key->push_back(static_cast<char>(kKanaFlagsBeforeUnprintable));
      }
      if (!unprintable_.empty()) {
        key->push_back(static_cast<char>(kEndOfText));
        AppendBytes(unprintable_.data(), unprintable_.size(), key);
      }
    }
  }
  key->push_back(static_cast<char>(kEndOfKey));
}

// Access 97: units above U+00FF count as the single-byte character they map
// to, or are ignored. The accents follow the text as 4-bit codes between two
// 0 codes, with a placeholder code for each "significant" character (a letter
// that can carry an accent) since the previous accent; with no accent the key
// ends with 0x00.
void AccessTextKey::AppendAccess97(std::u16string_view units, std::string* key) const {
  accent_codes_.clear();
  bool has_accents = false;
  int significant = 0;
  const IndexCodeTable& codes = *codes_;
  for (const char16_t unit : units) {
    char16_t single = unit;
    if (unit > 0xFF) {
      single = Access97Mapping(unit);
      if (single == 0) continue;
    }
    const IndexCode code = codes[single];
    const uint8_t* bytes = codes.BytesOf(code);
    AppendBytes(bytes, code.inline_length(), key);
    switch (code.kind()) {
      case IndexCodeKind::kSignificant:
        ++significant;
        break;
      case IndexCodeKind::kInternational:
        if (!has_accents) {
          accent_codes_.push_back(0);
          has_accents = true;
        }
        accent_codes_.insert(accent_codes_.end(), significant, kPlaceholder);
        significant = 0;
        accent_codes_.push_back(bytes[code.inline_length()] & 0x0F);
        break;
      default:
        break;
    }
  }
  if (!has_accents) {
    key->push_back(static_cast<char>(kEndOfKey));
    return;
  }
  accent_codes_.push_back(0);
  for (size_t i = 0; i < accent_codes_.size(); i += 2) {
    const uint8_t low = i + 1 < accent_codes_.size() ? accent_codes_[i + 1] : 0;
    key->push_back(static_cast<char>((accent_codes_[i] << 4) | low));
  }
}

}  // namespace ktvcat
