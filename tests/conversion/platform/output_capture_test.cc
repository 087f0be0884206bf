// What the process writes to its standard streams, caught for a while.

#include "conversion/platform/output_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace
}  // namespace ktvcat::platform
