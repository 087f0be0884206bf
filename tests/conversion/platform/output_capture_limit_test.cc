// The capture of a standard stream when the process has no descriptor left
// (RLIMIT_NOFILE lowered for a moment).

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <system_error>
#include <vector>

#include "conversion/platform/output_capture.h"

namespace ktvcat::platform {
namespace {

// With no descriptor left nothing is captured, and the capture says why.
TEST(OutputCaptureTest, WithoutADescriptorLeftTheReasonIsKept) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  for (int fd; (fd = dup(0)) >= 0;) taken.push_back(fd);
  std::error_code reason;
  bool active = true;
  {
    OutputCapture capture(StandardStream::kError);
    active = capture.active();
    reason = capture.setup_error();
  }
  for (const int fd : taken) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_FALSE(active);
  EXPECT_EQ(reason, std::errc::too_many_files_open);
  OutputCapture capture(StandardStream::kError);
  EXPECT_TRUE(capture.active());
  EXPECT_FALSE(capture.setup_error());
}

}  // namespace
}  // namespace ktvcat::platform
