// Decoding of stored Access text into UTF-8.

#include "conversion/access/text_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

// Splits each code unit into its low byte and then its high byte, so U+6211 becomes 11 62.
// Surrogates pass through unchecked, which lets the cases feed unpaired ones to the decoder.
std::vector<uint8_t> Utf16Le(std::u16string_view text) {
  std::vector<uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

struct Utf16Case {
  const char* name;
  std::u16string text;
  std::string utf8;
};

class Utf16Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Test, EncodesAsStandardUtf8) {
  // The "x" already in the string proves that the function appends: one that cleared its output
  // would fail even in the "Empty" case.
  std::string out = "x";
  AppendUtf8FromUtf16Le(Utf16Le(GetParam().text), &out);
  EXPECT_EQ(out, "x" + GetParam().utf8);
}

// A surrogate without its partner becomes U+FFFD (EF BF BD), and the unit after it is still
// decoded: D83C followed by "b" gives the replacement and then "b". The literals are split there
// because "b" is a hex digit and would otherwise join the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16Test,
    ::testing::Values(Utf16Case{"Empty", u"", ""}, Utf16Case{"Ascii", u"Song 1", "Song 1"},
                      Utf16Case{"Latin1", u"K\u00e4r", "K\xC3\xA4r"},
                      Utf16Case{"Chinese", u"\u6211\u7684", "\xE6\x88\x91\xE7\x9A\x84"},
                      Utf16Case{"NonBmpIsOneFourByteSequence", u"\U0001F3A4", "\xF0\x9F\x8E\xA4"},
                      Utf16Case{"LoneHighSurrogate",
                                u"a\xD83C"
                                u"b",
                                "a\xEF\xBF\xBD"
                                "b"},
                      Utf16Case{"LoneLowSurrogate", u"\xDC00 A", "\xEF\xBF\xBD A"},
                      Utf16Case{"HighSurrogateAtEnd", u"a\xD83C", "a\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Jet4TextTest, OddTrailingByteIsIgnored) {
  std::string out;
  // 41 00 is one whole unit. The last byte, 42, has no high byte and is dropped, not replaced by
  // U+FFFD.
  AppendUtf8FromUtf16Le(std::vector<uint8_t>{'A', 0, 'B'}, &out);
  EXPECT_EQ(out, "A");
}

TEST(Jet4TextTest, UncompressedTextIsUtf16) {
  std::string out;
  AppendJet4Text(Utf16Le(u"\u6211 me"), &out);
  EXPECT_EQ(out, "\xE6\x88\x91 me");
}

TEST(Jet4TextTest, CompressedTextSwitchesBetweenOneAndTwoByteRuns) {
  // FF FE, "ab" as single bytes, 0 switches to UTF-16 for U+6211, 0 switches back for "c".
  const std::vector<uint8_t> bytes = {0xFF, 0xFE, 'a', 'b', 0x00, 0x11, 0x62, 0x00, 'c'};
  std::string out;
  AppendJet4Text(bytes, &out);
  EXPECT_EQ(out,
            "ab\xE6\x88\x91"
            "c");
}

TEST(Jet4TextTest, CompressedLatin1BytesAreCodePoints) {
  // After FF FE, a nonzero byte is itself the code point: E4 is U+00E4, which UTF-8 writes as C3
  // A4.
  const std::vector<uint8_t> bytes = {0xFF, 0xFE, 0xE4, 0xFC};
  std::string out;
  AppendJet4Text(bytes, &out);
  EXPECT_EQ(out, "\xC3\xA4\xC3\xBC");
}

TEST(Jet4TextTest, CompressedNonBmpPairIsJoined) {
  // The 0 right after the marker opens a two-byte run holding D83C and DFA4, which join to
  // U+1F3A4. The run may last to the end of the text without a closing 0.
  const std::vector<uint8_t> bytes = {0xFF, 0xFE, 0x00, 0x3C, 0xD8, 0xA4, 0xDF};
  std::string out;
  AppendJet4Text(bytes, &out);
  EXPECT_EQ(out, "\xF0\x9F\x8E\xA4");
}

TEST(Jet4TextTest, CutTwoByteRunEndsTheText) {
  // The run opened by 0 holds only the byte 11, half a unit, so nothing is added after "a".
  const std::vector<uint8_t> bytes = {0xFF, 0xFE, 'a', 0x00, 0x11};
  std::string out;
  AppendJet4Text(bytes, &out);
  EXPECT_EQ(out, "a");
}

struct CodePageCase {
  uint16_t code_page;
  std::vector<uint8_t> bytes;
  std::string utf8;
};

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, ConvertsToUtf8) {
  CodePageDecoder decoder(GetParam().code_page);
  std::string out = "x";
  decoder.Append(GetParam().bytes, &out);
  EXPECT_EQ(out, "x" + GetParam().utf8);
  // The decoder is reused across values.
  decoder.Append(GetParam().bytes, &out);
  EXPECT_EQ(out, "x" + GetParam().utf8 + GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodePageTest,
    ::testing::Values(CodePageCase{0, {'a', 0x80, 0xE4}, "a\xE2\x82\xAC\xC3\xA4"},  // 1252
                      CodePageCase{1252, {0x93, 'x', 0x94}, "\xE2\x80\x9Cx\xE2\x80\x9D"},
                      CodePageCase{936,
                                   {0xCE, 0xD2, 'A'},
                                   "\xE6\x88\x91"
                                   "A"},                                // GBK
                      CodePageCase{950, {0xA7, 0xDA}, "\xE6\x88\x91"},  // Big5
                      CodePageCase{1251, {0xC0}, "\xD0\x90"}));

TEST(CodePageDecoderTest, UnknownCodePageFailsWithItsNumber) {
  try {
    CodePageDecoder decoder(1);
    // Reached only if the constructor did not throw.
    FAIL() << "code page 1 was accepted";
  } catch (const ConversionError& e) {
    EXPECT_NE(std::string(e.what()).find("code page 1"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace ktvcat
