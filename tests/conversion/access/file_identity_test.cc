// Telling a file that was saved over from one that was left alone.

#include "conversion/access/file_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "scratch_folder.h"

namespace ktvcat {
namespace {

// Checks that an identity taken of a file at one moment tells, when compared with a later one,
// whether and how the file changed. The table-driven test takes it from a path, applies one change
// and compares the description. The other takes it from two open handles and shows that they stay
// with the old file once a rename has put a new one at the path. Each case works in its own
// scratch folder, so none sees another's leftovers.
void Write(const std::string& path, const std::string& text) {
  // The temporary stream closes at the end of this statement, so the bytes are in the file on
  // return. Truncating keeps the same file in place, unlike a rename.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Dates the file back to 2020, so that a later write shows in its times even
// within the file system's timestamp granularity.
void Backdate(const std::string& path) {
  const timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
  // A failed assertion returns from this helper only, not from the test that called it.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FileIdentityTest, DescribesWhatChanged) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path, const std::string& folder)> change;
    // Empty text stands for no change.
    const char* expected;
  } cases[] = {
      {"left alone", [](const std::string&, const std::string&) {}, ""},
      {"read", [](const std::string& path, const std::string&) { std::ifstream(path).get(); }, ""},
      {"rewritten in place, same size",
       [](const std::string& path, const std::string&) { Write(path, "version 2"); },
       "it was modified"},
      {"rewritten with another size",
       [](const std::string& path, const std::string&) { Write(path, "version 2, longer"); },
       "its size went from 9 to 17 bytes"},
      {"renamed over",
       [](const std::string& path, const std::string& folder) {
         // The same nine bytes as the original, so the size cannot give the replacement away.
         Write(folder + "/new", "version 1");
         ASSERT_EQ(std::rename((folder + "/new").c_str(), path.c_str()), 0);
       },
       "another file took its place"},
      {"removed", [](const std::string& path, const std::string&) { std::remove(path.c_str()); },
       "it was removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchFolder folder;
    const std::string path = folder.File("source.mdb");
    Write(path, "version 1");
    Backdate(path);
    // Taken after the backdating, so that it holds the 2020 time that a later write replaces.
    const std::optional<FileIdentity> before = IdentityOfPath(path);
    ASSERT_TRUE(before.has_value());
    c.change(path, folder.path().string());
    // The path's identity goes in unchecked because in the "removed" case there is no file left to
    // describe.
    EXPECT_EQ(DescribeChange(*before, IdentityOfPath(path)), c.expected);
  }
}

TEST(FileIdentityTest, AnOpenFileKeepsTheFileThatWasOpened) {
  test_support::ScratchFolder folder;
  const std::string path = folder.File("source.mdb");
  Write(path, "version 1");
  platform::File file;
  ASSERT_FALSE(platform::File::OpenForReading(path, &file));
  FILE* stream = std::fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  const std::optional<FileIdentity> opened = IdentityOfFile(file);
  ASSERT_TRUE(opened.has_value());
  Write(folder.File("new"), "version 2");
  // The rename drops the old file's name, but the two open handles keep its contents alive.
  ASSERT_EQ(std::rename(folder.File("new").c_str(), path.c_str()), 0);
  // Both still read version 1 (unlinking it changed only its status time).
  EXPECT_TRUE(SameFile(*opened, *IdentityOfFile(file)));
  EXPECT_EQ(IdentityOfFile(file)->size, opened->size);
  EXPECT_TRUE(SameFile(*opened, *IdentityOfStream(stream)));
  EXPECT_EQ(IdentityOfStream(stream)->size, opened->size);
  EXPECT_FALSE(SameFile(*opened, *IdentityOfPath(path)));
  EXPECT_EQ(DescribeChange(*opened, IdentityOfPath(path)), "another file took its place");
  std::fclose(stream);
  file.Close();
  EXPECT_FALSE(IdentityOfFile(file).has_value());
}

}  // namespace
}  // namespace ktvcat
