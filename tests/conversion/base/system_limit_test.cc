/*
 * Checks that memory exhaustion and a failed thread start are described with the ulimit that
 * governs them, while the other exceptions tried keep their what() text and SystemLimitText has
 * nothing to add.
 */
#include "conversion/base/system_limit.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ktvcat {
namespace {

TEST(SystemLimitTest, ExhaustedLimitsAreNamed) {
  EXPECT_NE(
      DescribeException(std::bad_alloc()).find("out of memory: the limit on memory (ulimit -v)"),
      std::string::npos);
  // This is the error code std::thread reports when the system refuses to start another thread.
  const std::system_error no_thread(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread");
  EXPECT_NE(DescribeException(no_thread).find("cannot create a thread ("), std::string::npos);
  EXPECT_NE(DescribeException(no_thread).find("(ulimit -u)"), std::string::npos);
  // Anything else keeps its own words.
  const std::system_error other(std::make_error_code(std::errc::permission_denied), "open");
  EXPECT_EQ(DescribeException(other), other.what());
  EXPECT_EQ(SystemLimitText(other), "");
  EXPECT_EQ(DescribeException(std::runtime_error("plain")), "plain");
}

}  // namespace
}  // namespace ktvcat
