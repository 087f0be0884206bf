#include "cli/user_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "conversion/base/system_limit.h"

namespace ktvcat::cli {
namespace {

TEST(UserMessageTest, LinesStartWithTheProgramAndShowControlCharacters) {
  EXPECT_EQ(MessageLine("bad\x1b name"), "ktvcat: bad\\x1b name\n");
}

// The limits' words come from the library (system_limit_test); here only
// that the command line uses them.
TEST(UserMessageTest, ExhaustedLimitsAreNamed) {
  EXPECT_EQ(ExceptionMessage(std::bad_alloc()), SystemLimitText(std::bad_alloc()));
  EXPECT_NE(LimitMessage(std::bad_alloc()), "");
  EXPECT_EQ(ExceptionMessage(std::runtime_error("plain")), "plain");
}

}  // namespace
}  // namespace ktvcat::cli
