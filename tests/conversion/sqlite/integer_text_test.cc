/*
 * Pins down which texts count as integers and which declared types give a column integer affinity.
 * CanonicalInteger accepts a text only if printing the integer would give the same text back;
 * HasIntegerAffinity looks for "int" in the type's name.
 */
#include "conversion/sqlite/integer_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace ktvcat {
namespace {

struct IntegerCase {
  const char* text;
  // nullopt means "not an integer's own text", which keeps a refusal apart from the value 0.
  std::optional<int64_t> value;
};

TEST(IntegerTextTest, OnlyAnIntegersOwnDecimalTextIsAnInteger) {
  const IntegerCase cases[] = {
      {"0", 0},
      {"7", 7},
      {"-3", -3},
      {"32767", 32767},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"01", std::nullopt},
      {"00", std::nullopt},
      {"-0", std::nullopt},
      {"-01", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"12a", std::nullopt},
      {"\xEF\xBC\x91", std::nullopt},  // a full-width digit
  };
  for (const IntegerCase& c : cases) {
    EXPECT_EQ(CanonicalInteger(c.text), c.value) << "'" << c.text << "'";
  }
}

TEST(IntegerTextTest, IntegerAffinityIsATypeThatContainsInt) {
  // Case is ignored and position does not matter: "point" counts because it ends in "int".
  for (const char* type : {"smallint", "int", "INTEGER", "BigInt", "tinyint", "point"}) {
    EXPECT_TRUE(HasIntegerAffinity(type)) << type;
  }
  // The three letters must stand together, so "in t" fails.
  for (const char* type : {"varchar", "datetime", "", "real", "numeric", "in t", "IN"}) {
    EXPECT_FALSE(HasIntegerAffinity(type)) << type;
  }
}

}  // namespace
}  // namespace ktvcat
