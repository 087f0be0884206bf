// The one rule for outputs: never a file the command reads, however it is named.

#include "conversion/job/output_guard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

// What RefuseWritingAnInputAt says of `output` against `source`: its message,
// or "" when it lets it be written.
std::string Verdict(const std::string& output, const std::string& source) {
  // Only OutputIsInputError counts as a verdict; an exception of another type escapes and fails
  // the test.
  try {
    // The first input does not exist, so each case also shows that a missing input neither raises
    // an error nor keeps the later one from being compared.
    RefuseWritingAnInputAt(
        output, "the output file " + output,
        {{"the old catalogue", "/nonexistent/old.db"}, {"the source database", source}},
        "choose another output file");
  } catch (const OutputIsInputError& e) {
    return e.what();
  }
  return "";
}

TEST(OutputGuardTest, TheSourceIsFoundUnderEveryNameAndNothingElseIs) {
  const ScratchFolder folder;
  const std::string source = folder.Write("Song.mdb", "Standard Jet DB");
  folder.Write("other.csv", "a,b\r\n");
  // A hard link has a path of its own that resolves to nothing else, so comparing resolved paths
  // would miss it; the file's identity has to match.
  fs::create_hard_link(source, folder.File("hard.mdb"));
  // The target is relative and resolves against the folder that holds the link, not against the
  // current directory.
  fs::create_symlink("Song.mdb", folder.File("link.mdb"));
  fs::create_symlink("link.mdb", folder.File("link-to-link.mdb"));
  // Holds only while the process stays in its current directory, since the guard resolves it
  // later.
  const fs::path relative = fs::relative(source, fs::current_path());
  struct Case {
    std::string name;
    std::string output;
    bool refused;
  };
  const Case cases[] = {
      {"the same path", source, true},
      {"a hard link", folder.File("hard.mdb"), true},
      {"a symbolic link", folder.File("link.mdb"), true},
      {"a link to a link", folder.File("link-to-link.mdb"), true},
      {"a relative path", relative.string(), true},
      {"a path with . and ..",
       folder.File("./../" + folder.path().filename().string() + "/Song.mdb"), true},
      {"another file", folder.File("other.csv"), false},
      {"a file not there yet", folder.File("new.csv"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string verdict = Verdict(c.output, source);
    if (!c.refused) {
      EXPECT_EQ(verdict, "");
      continue;
    }
    // The message repeats both names as the caller gave them, not resolved, so a link is reported
    // under its own name.
    EXPECT_EQ(verdict, "the output file " + c.output + " is the same file as the source database " +
                           source + ", which would be overwritten; choose another output file");
  }
  // The relative name of the source given as the input, the absolute as output.
  EXPECT_NE(Verdict(source, relative.string()), "");
}

// Writing to a terminal, /dev/null or a pipe destroys nothing, even when it
// is also named as an input.
TEST(OutputGuardTest, OutputsThatStoreNothingAreNeverRefused) {
  EXPECT_EQ(Verdict("/dev/null", "/dev/null"), "");
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // This path leads to the same pipe as the descriptor, so input and output really do match here
  // and only the kind of file lets it pass.
  const std::string pipe_path = "/proc/self/fd/" + std::to_string(ends[1]);
  EXPECT_NO_THROW(RefuseWritingAnInputThrough(ends[1], "standard output",
                                              {{"the source database", pipe_path}}, "no"));
  close(ends[0]);
  close(ends[1]);
}

TEST(OutputGuardTest, AnOpenDescriptorOfTheSourceIsRefused) {
  const ScratchFolder folder;
  const std::string source = folder.Write("Song.mdb", "Standard Jet DB");
  fs::create_symlink(source, folder.File("link.mdb"));
  // The open follows the link, so the descriptor belongs to Song.mdb itself. Without O_TRUNC the
  // source keeps its content.
  const int fd = open(folder.File("link.mdb").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  try {
    RefuseWritingAnInputThrough(fd, "standard output", {{"the source database", source}},
                                "send it elsewhere");
    // Unlike FAIL, this does not return from the test, so the descriptor is still closed below.
    ADD_FAILURE() << "standard output into the source was let through";
  } catch (const OutputIsInputError& e) {
    EXPECT_EQ(std::string(e.what()), "standard output is the same file as the source database " +
                                         source +
                                         ", which would be overwritten; send it elsewhere");
  }
  // With -1 there is no open file to compare, and the guard lets it pass instead of raising an
  // error.
  EXPECT_NO_THROW(
      RefuseWritingAnInputThrough(-1, "standard output", {{"the source database", source}}, "no"));
  close(fd);
}

}  // namespace
}  // namespace ktvcat
