#include "conversion/job/target_key.h"

#include <gtest/gtest.h>

#include "conversion/base/error.h"

namespace ktvcat {
namespace {

TEST(TargetKeysTest, TextsMatchAsTheTargetStoresThem) {
  TargetKeys keys;
  // smallint: texts that read as the same number are one value.
  EXPECT_EQ(keys.Key("OK_LANGUAGE", "L_CODE", "1"), keys.Key("OK_LANGUAGE", "L_CODE", "01"));
  EXPECT_EQ(keys.Key("OK_LANGUAGE", "L_CODE", "1"), keys.Key("ok_language", "l_code", "1.0"));
  EXPECT_NE(keys.Key("OK_LANGUAGE", "L_CODE", "1"), keys.Key("OK_LANGUAGE", "L_CODE", "2"));
  EXPECT_NE(keys.Key("OK_LANGUAGE", "L_CODE", "1"), keys.Key("OK_LANGUAGE", "L_CODE", "one"));
  // varchar: every text is itself.
  EXPECT_NE(keys.Key("Ok_Song", "S_Code", "1"), keys.Key("Ok_Song", "S_Code", "01"));
  EXPECT_EQ(keys.Key("Ok_Song", "S_Code", "A1"), "A1");
  // The copiers bind an empty text as NULL, which matches nothing.
  EXPECT_EQ(keys.Key("Ok_Song", "SR_Num", ""), "");
  EXPECT_EQ(keys.Key("OK_LANGUAGE", "L_CODE", ""), "");
}

TEST(TargetKeysTest, KnowsWhichColumnsAreKeys) {
  TargetKeys keys;
  EXPECT_TRUE(keys.IsUnique(keys.Column("Ok_Song", "S_Code")));
  EXPECT_TRUE(keys.IsUnique(keys.Column("OK_SONGTYPE", "ST_CODE")));
  EXPECT_FALSE(keys.IsUnique(keys.Column("OK_SONGER", "SR_NUM")));
  EXPECT_FALSE(keys.IsUnique(keys.Column("Ok_Song", "SR_Num")));
}

TEST(TargetKeysTest, AnUnknownColumnIsAnError) {
  TargetKeys keys;
  EXPECT_THROW(keys.Column("Ok_Song", "no_such_column"), ConversionError);
  EXPECT_THROW(keys.Column("no_such_table", "x"), ConversionError);
}

}  // namespace
}  // namespace ktvcat
