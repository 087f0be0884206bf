// UTF-8 to UTF-16 and the Jet 4 text encodings (compressed and plain).

#include "mdbgen/jet4_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace mdbgen {
namespace {

TEST(Utf8ToUtf16Test, ConvertsEveryPlane) {
  EXPECT_EQ(Utf8ToUtf16(""), u"");
  EXPECT_EQ(Utf8ToUtf16("abc"), u"abc");
  EXPECT_EQ(Utf8ToUtf16("é中"), u"é中");
  EXPECT_EQ(Utf8ToUtf16("😀"), std::u16string({0xd83d, 0xde00}));
}

TEST(Utf8ToUtf16Test, RejectsInvalidUtf8) {
  for (const char* bad :
       {"\xff", "a\xc3", "\xe4\xb8", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\x80"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Utf8ToUtf16(bad), std::runtime_error);
  }
}

struct EncodeCase {
  std::u16string text;
  bool allow_compression;
  std::string expected;
};

TEST(EncodeJet4TextTest, ChoosesTheShorterHoldableForm) {
  const EncodeCase cases[] = {
      {u"", true, ""},
      // One character: compression (3 bytes) is not shorter than plain (2).
      {u"A", true, std::string("A\0", 2)},
      // Two characters: equal length, so plain.
      {u"AB", true, std::string("A\0B\0", 4)},
      {u"Hello", true, "\xff\xfeHello"},
      {u"Hello", false, std::string("H\0e\0l\0l\0o\0", 10)},
      // Runs switch modes with a zero byte.
      {u"abcd中文efgh", true,
       std::string("\xff\xfe"
                   "abcd\0\x2d\x4e\x87\x65\0efgh",
                   16)},
      // U+0100 has a zero low byte: it cannot sit in a two-byte run.
      {u"abĀcdefgh", true,
       std::string("a\0b\0\0\x01"
                   "c\0d\0e\0f\0g\0h\0",
                   18)},
      // The low surrogate DE00 has a zero low byte too.
      {u"ab😀cdefgh", true,
       std::string("a\0b\0\x3d\xd8\0\xde"
                   "c\0d\0e\0f\0g\0h\0",
                   20)},
      // All two-byte characters: compression adds bytes.
      {u"中文", true, std::string("\x2d\x4e\x87\x65", 4)},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(EncodeJet4Text(c.text, c.allow_compression), c.expected);
  }
}

TEST(EncodeJet4TextTest, RejectsAPlainTextThatLooksCompressed) {
  EXPECT_THROW(EncodeJet4Text(u"\xfeff中", true), std::runtime_error);
  // Compressed, the marker character is harmless: it is not a one-byte character.
  EXPECT_EQ(EncodeJet4Text(u"\xfeff"
                           u"abcdef",
                           true),
            std::string("\xff\xfe\0\xff\xfe\0abcdef", 12));
}

}  // namespace
}  // namespace mdbgen
