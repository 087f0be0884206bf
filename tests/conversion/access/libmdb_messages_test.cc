// Capture of libmdb's stderr messages around a call.

#include "conversion/access/libmdb_messages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace ktvcat {
namespace {

// Checks the object that catches what the process prints on stderr, and swallows stdout, from its
// construction until Take or its destructor. Redirection is observed through inode numbers: a
// descriptor's inode must differ while the object holds it and be the earlier one again
// afterwards.
ino_t Inode(int fd) {
  struct stat st;
  fstat(fd, &st);
  return st.st_ino;
}
ino_t StderrInode() { return Inode(STDERR_FILENO); }

TEST(LibmdbMessagesTest, CapturesWhatIsPrintedAndRestoresStderr) {
  const ino_t before = StderrInode();
  LibmdbMessages messages;
  EXPECT_NE(StderrInode(), before);
  std::fprintf(stderr, "offset 2879488 is beyond EOF\n");
  // Written straight to the descriptor, past stdio's stream. Of these 28 bytes the indentation and
  // blank lines disappear, and the remaining line is joined to the first with "; ".
  ASSERT_EQ(write(STDERR_FILENO, "  Unrecognized format.\n\n   \n", 28), 28);
  EXPECT_EQ(messages.Take(), "offset 2879488 is beyond EOF; Unrecognized format.");
  EXPECT_EQ(StderrInode(), before);
  EXPECT_EQ(messages.Take(), "");
}

TEST(LibmdbMessagesTest, DropsWhatGoesToStdout) {
  const ino_t before = Inode(STDOUT_FILENO);
  LibmdbMessages messages;
  EXPECT_NE(Inode(STDOUT_FILENO), before);
  std::printf("0000x  a0 52 32 00 42 02 00 00\n");
  EXPECT_EQ(messages.Take(), "");
  EXPECT_EQ(Inode(STDOUT_FILENO), before);
}

TEST(LibmdbMessagesTest, NothingPrintedGivesEmptyText) {
  LibmdbMessages messages;
  EXPECT_EQ(messages.Take(), "");
}

TEST(LibmdbMessagesTest, DestructorRestoresStderr) {
  const ino_t before = StderrInode();
  {
    // Goes out of scope without Take, so only the destructor can restore stderr.
    LibmdbMessages messages;
    std::fprintf(stderr, "dropped\n");
  }
  EXPECT_EQ(StderrInode(), before);
}

TEST(LibmdbMessagesTest, AppendsLibmdbTextOnlyWhenThere) {
  EXPECT_EQ(WithLibmdbText("cannot read", ""), "cannot read");
  EXPECT_EQ(WithLibmdbText("cannot read", "Unrecognized format."),
            "cannot read (libmdb: Unrecognized format.)");
}

}  // namespace
}  // namespace ktvcat
