// The page stream reads what an ordinary stream reads, in the ways libmdb
// reads: a page at a time with a seek to the end before each, pages taken
// in turn, the file's short last page, a failing read, and a request to stop.

#include "conversion/access/page_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "conversion/platform/stop_signals.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::ScratchFolder;

constexpr size_t kPageSize = 64;
constexpr size_t kWholePages = 5;
constexpr size_t kTailBytes = 10;

class PageStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < kWholePages * kPageSize + kTailBytes; ++i) {
      bytes_.push_back(static_cast<char>((i * 7 + i / kPageSize) & 0xff));
    }
    path_ = folder_.Write("pages", std::string(bytes_.begin(), bytes_.end()));
    source_ = std::fopen(path_.c_str(), "r");
    ASSERT_NE(source_, nullptr);
    stream_ = OpenPageStream(source_, bytes_.size(), kPageSize);
    ASSERT_NE(stream_, nullptr);
  }
  void TearDown() override {
    if (stream_ != nullptr) std::fclose(stream_);
  }

  // Reads page `page` as libmdb does; returns the bytes read.
  std::string ReadPage(size_t page) {
    EXPECT_EQ(fseeko(stream_, 0, SEEK_END), 0);
    EXPECT_EQ(ftello(stream_), static_cast<off_t>(bytes_.size()));
    EXPECT_EQ(fseeko(stream_, static_cast<off_t>(page * kPageSize), SEEK_SET), 0);
    std::string out(kPageSize, '\0');
    out.resize(std::fread(out.data(), 1, kPageSize, stream_));
    return out;
  }
  std::string Expected(size_t offset, size_t length) const {
    if (offset >= bytes_.size()) return "";
    const size_t end = std::min(bytes_.size(), offset + length);
    return std::string(bytes_.begin() + offset, bytes_.begin() + end);
  }

  ScratchFolder folder_;
  std::vector<char> bytes_;
  std::string path_;
  FILE* source_ = nullptr;
  FILE* stream_ = nullptr;
};

TEST_F(PageStreamTest, PagesInAnyOrderReadAsTheFileHoldsThem) {
  // A usage map page between data pages, a page read twice in a row, and
  // more pages than are kept, so that kept pages are replaced.
  for (const size_t page : {3, 1, 3, 2, 3, 2, 2, 0, 4, 1, 3, 0}) {
    EXPECT_EQ(ReadPage(page), Expected(page * kPageSize, kPageSize)) << "page " << page;
    EXPECT_EQ(ftello(stream_), static_cast<off_t>((page + 1) * kPageSize));
  }
}

TEST_F(PageStreamTest, ReadsOfOtherLengthsAndPlacesGoToTheFile) {
  struct Case {
    off_t offset;
    size_t length;
  } cases[] = {{10, 100}, {0, 1}, {63, 2}, {64, 128}, {300, 64}, {5, 64}};
  for (const Case& c : cases) {
    ASSERT_EQ(fseeko(stream_, c.offset, SEEK_SET), 0);
    std::string out(c.length, '\0');
    out.resize(std::fread(out.data(), 1, c.length, stream_));
    EXPECT_EQ(out, Expected(static_cast<size_t>(c.offset), c.length))
        << c.length << " bytes at " << c.offset;
  }
}

TEST_F(PageStreamTest, TheShortLastPageEndsTheFileAndIsNotKept) {
  EXPECT_EQ(ReadPage(kWholePages), Expected(kWholePages * kPageSize, kPageSize));
  EXPECT_TRUE(std::feof(stream_));
  std::clearerr(stream_);
  // Once the file holds the whole page, it is read whole: the short read
  // was not kept as if it were the page.
  const std::string rest(kPageSize - kTailBytes, 'x');
  std::ofstream(path_, std::ios::binary | std::ios::app) << rest;
  bytes_.insert(bytes_.end(), rest.begin(), rest.end());
  ASSERT_EQ(fseeko(stream_, static_cast<off_t>(kWholePages * kPageSize), SEEK_SET), 0);
  std::string out(kPageSize, '\0');
  out.resize(std::fread(out.data(), 1, kPageSize, stream_));
  EXPECT_EQ(out, Expected(kWholePages * kPageSize, kPageSize));
}

TEST_F(PageStreamTest, SeeksBeforeTheStartOrPastTheLargestOffsetFail) {
  EXPECT_EQ(fseeko(stream_, -1, SEEK_SET), -1);
  EXPECT_EQ(fseeko(stream_, -static_cast<off_t>(bytes_.size()) - 1, SEEK_END), -1);
  EXPECT_EQ(fseeko(stream_, std::numeric_limits<off_t>::max(), SEEK_END), -1);
  EXPECT_EQ(ReadPage(2), Expected(2 * kPageSize, kPageSize)) << "the stream still reads";
}

TEST_F(PageStreamTest, ClosingTheStreamClosesTheFile) {
  const int fd = fileno(source_);
  ASSERT_EQ(std::fclose(stream_), 0);
  stream_ = nullptr;
  errno = 0;
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(PageStreamFailureTest, AFailedReadIsAStreamError) {
  ScratchFolder folder;
  // A directory opens for reading, and every read of it fails (EISDIR).
  FILE* source = std::fopen(folder.path().c_str(), "r");
  ASSERT_NE(source, nullptr);
  FILE* stream = OpenPageStream(source, 4 * kPageSize, kPageSize);
  ASSERT_NE(stream, nullptr);
  char page[kPageSize];
  ASSERT_EQ(fseeko(stream, kPageSize, SEEK_SET), 0);
  EXPECT_EQ(std::fread(page, 1, kPageSize, stream), 0u);
  EXPECT_TRUE(std::ferror(stream));
  EXPECT_EQ(std::fclose(stream), 0);
}

// A request to stop (a signal) fails every read from then on, also of a
// page kept from before, so that a loop of libmdb's over page after page
// ends at the next one; reads work again once the handlers are gone.
TEST_F(PageStreamTest, ReadsFailOnceAStopIsRequested) {
  ASSERT_EQ(ReadPage(2), Expected(2 * kPageSize, kPageSize));
  {
    platform::CancelOnSignals cancel;
    ASSERT_EQ(raise(SIGTERM), 0);
    for (const size_t page : {2, 3}) {
      clearerr(stream_);
      EXPECT_EQ(ReadPage(page), "") << "page " << page;
      EXPECT_TRUE(std::ferror(stream_));
      EXPECT_EQ(errno, ECANCELED);
    }
  }
  clearerr(stream_);
  EXPECT_EQ(ReadPage(3), Expected(3 * kPageSize, kPageSize));
}

}  // namespace
}  // namespace ktvcat
