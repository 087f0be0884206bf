// A progress display's lines reach stderr even while descriptor 2 is pointed
// elsewhere for a moment, as it is while libmdb's messages are caught.

#include "cli/display_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "scratch_folder.h"

namespace ktvcat::cli {
namespace {

using test_support::ReadFileBytes;
using test_support::ScratchFolder;

// Points descriptor 2 at `path` until destroyed, then back.
class StderrTo {
 public:
  explicit StderrTo(const std::string& path) : saved_(::dup(STDERR_FILENO)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(::dup2(fd, STDERR_FILENO), STDERR_FILENO);
    ::close(fd);
  }
  ~StderrTo() {
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  StderrTo(const StderrTo&) = delete;
  StderrTo& operator=(const StderrTo&) = delete;

 private:
  int saved_;
};

TEST(DisplayOutputTest, WritesToStderrAsItWasWhenMade) {
  ScratchFolder folder;
  const std::string terminal = folder.File("terminal");
  const std::string capture = folder.File("capture");
  {
    StderrTo stderr_to_terminal(terminal);
    DisplayOutput output(std::cerr);
    EXPECT_NE(output.fd(), STDERR_FILENO);
    struct stat display_file {};
    struct stat terminal_file {};
    ASSERT_EQ(::fstat(output.fd(), &display_file), 0);
    ASSERT_EQ(::stat(terminal.c_str(), &terminal_file), 0);
    EXPECT_EQ(display_file.st_ino, terminal_file.st_ino) << "the bar's width is asked of it";
    output.stream() << "OK_LANGUAGE: 2 rows\n" << std::flush;
    {
      StderrTo stderr_to_capture(capture);  // what libmdb's capture does
      output.stream() << "OK_SONGER: 6 rows\n" << std::flush;
    }
    output.stream() << "Ok_Song: 5 rows\n" << std::flush;
  }
  EXPECT_EQ(ReadFileBytes(terminal), "OK_LANGUAGE: 2 rows\nOK_SONGER: 6 rows\nOk_Song: 5 rows\n");
  EXPECT_EQ(ReadFileBytes(capture), "");
}

}  // namespace
}  // namespace ktvcat::cli
