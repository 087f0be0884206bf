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

// The limits' words come from the library (system_limit_test); here only
// that the command line uses them.
// The one line a person reads when a limit ends a run names the limit.
TEST(UserMessageTest, ExhaustedLimitsAreNamedInTheirLine) {
  EXPECT_EQ(MessageLine(ExceptionMessage(std::bad_alloc())).rfind("ktvcat: out of memory: ", 0),
            0u);
  const std::string thread = MessageLine(ExceptionMessage(
      std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))));
  EXPECT_EQ(thread.rfind("ktvcat: cannot create a thread (", 0), 0u) << thread;
  EXPECT_NE(thread.find("(ulimit -u)"), std::string::npos) << thread;
  EXPECT_EQ(MessageLine(ExceptionMessage(std::runtime_error("plain\n"))), "ktvcat: plain\\n\n");
}

}  // namespace
}  // namespace ktvcat::cli
