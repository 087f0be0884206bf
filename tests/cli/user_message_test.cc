#include "cli/user_message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ktvcat::cli {
namespace {

TEST(UserMessageTest, LinesStartWithTheProgramAndShowControlCharacters) {
  EXPECT_EQ(MessageLine("bad\x1b name"), "ktvcat: bad\\x1b name\n");
}

TEST(UserMessageTest, ExhaustedLimitsAreNamed) {
  EXPECT_NE(
      ExceptionMessage(std::bad_alloc()).find("out of memory: the limit on memory (ulimit -v)"),
      std::string::npos);
  const std::system_error no_thread(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread");
  EXPECT_NE(ExceptionMessage(no_thread).find("cannot create a thread ("), std::string::npos);
  EXPECT_NE(ExceptionMessage(no_thread).find("(ulimit -u)"), std::string::npos);
  // Anything else keeps its own words.
  const std::system_error other(std::make_error_code(std::errc::permission_denied), "open");
  EXPECT_EQ(ExceptionMessage(other), other.what());
  EXPECT_EQ(ExceptionMessage(std::runtime_error("plain")), "plain");
  EXPECT_EQ(LimitMessage(std::runtime_error("plain")), "");
}

}  // namespace
}  // namespace ktvcat::cli
