// The command line's tables made from ICU (display_width_table.cc,
// sort_order_names.cc) against the machine's ICU itself: the Windows build,
// which has no ICU, measures and names exactly as ICU would.

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <random>
#include <string>

#include "cli/describe_command.h"
#include "cli/display_width.h"

namespace ktvcat::cli {
namespace {

// What display_width.cc computed with ICU before the table.
size_t IcuCharacterWidth(UChar32 c) {
  if (c < 0) return 1;
  const int8_t category = u_charType(c);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR ||
      c == 0) {
    return 0;
  }
  const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

size_t IcuDisplayWidth(const std::string& text) {
  size_t width = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    width += IcuCharacterWidth(c);
  }
  return width;
}

std::string IcuSortOrderName(uint32_t lcid) {
  if (lcid == 1033) return "General";
  char locale_id[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(lcid, locale_id, sizeof locale_id, &status);
  if (U_FAILURE(status) || locale_id[0] == '\0') return "unknown";
  icu::UnicodeString display;
  icu::Locale(locale_id).getDisplayName(icu::Locale::getEnglish(), display);
  std::string name;
  display.toUTF8String(name);
  return name.empty() ? "unknown" : name;
}

TEST(CliTablesTest, EveryCodePointHasIcusWidth) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no UTF-8 form
    std::string text;
    char bytes[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(bytes), length, 4, c, error);
    ASSERT_FALSE(error);
    text.assign(bytes, length);
    ASSERT_EQ(DisplayWidth(text), IcuDisplayWidth(text)) << "U+" << std::hex << c;
  }
}

TEST(CliTablesTest, IllFormedTextCountsAsIcuDecodesIt) {
  // Random short byte strings, mostly from the bytes that start or continue
  // multi-byte sequences, where the two decoders could part.
  std::mt19937 random(20261218);
  const uint8_t interesting[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1,
                                 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  std::uniform_int_distribution<size_t> pick(0, std::size(interesting) - 1);
  std::uniform_int_distribution<size_t> size(1, 6);
  for (int i = 0; i < 200000; ++i) {
    std::string text;
    for (size_t n = size(random); n > 0; --n)
      text.push_back(static_cast<char>(interesting[pick(random)]));
    ASSERT_EQ(DisplayWidth(text), IcuDisplayWidth(text)) << testing::PrintToString(text);
  }
}

TEST(CliTablesTest, EverySortOrderHasIcusName) {
  // The file header stores 16 bits, and 0 stands for General.
  for (uint32_t lcid = 1; lcid <= 0xFFFF; ++lcid) {
    ASSERT_EQ(SortOrderName(lcid), IcuSortOrderName(lcid)) << lcid;
  }
}

}  // namespace
}  // namespace ktvcat::cli
