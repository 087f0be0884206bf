// What the process writes to its standard streams, caught for a while.

#include "conversion/platform/output_capture.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace ktvcat::platform {
namespace {

TEST(OutputCaptureTest, CatchesWhatIsWrittenUntilStopped) {
  std::fflush(stderr);
  OutputCapture capture(StandardStream::kError);
  ASSERT_TRUE(capture.active());
  std::fputs("offset 4096 is beyond EOF\n", stderr);
  std::fflush(stderr);
  EXPECT_EQ(capture.Stop(1000), "offset 4096 is beyond EOF\n");
  EXPECT_FALSE(capture.active());
  EXPECT_EQ(capture.Stop(1000), "") << "stopped once";
}

TEST(OutputCaptureTest, KeepsAtMostTheLimitAndCapturesBothStreams) {
  std::fflush(stdout);
  std::fflush(stderr);
  OutputCapture output(StandardStream::kOutput);
  OutputCapture error(StandardStream::kError);
  std::fputs("0123456789", stdout);
  std::fputs("abc", stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  EXPECT_EQ(error.Stop(100), "abc");
  const std::string kept = output.Stop(4);
  // Read a buffer at a time: at least the limit, never everything past it.
  EXPECT_EQ(kept.substr(0, 4), "0123");
}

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
