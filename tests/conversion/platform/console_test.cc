// The descriptors of the standard streams and what they are open on.

#include "conversion/platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "conversion/platform/file_system.h"
#include "scratch_folder.h"

namespace ktvcat::platform {
namespace {

TEST(ConsoleTest, ADescriptorIsTheFileItWasOpenedOn) {
  test_support::ScratchFolder folder;
  const std::string path = folder.Write("output.csv", "abc");
  // Append mode leaves the three bytes in place; opening with "wb" would empty the file and the
  // size check below would see 0. The unique_ptr closes the stream even when an assertion leaves
  // the test early.
  const std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "ab"), std::fclose);
  ASSERT_NE(stream, nullptr);
  FileStatus through_descriptor;
  // The functions return an error code that converts to true on failure, so ASSERT_FALSE means
  // success.
  ASSERT_FALSE(StatusOfDescriptor(fileno(stream.get()), &through_descriptor));
  FileStatus at_path;
  ASSERT_FALSE(StatusOf(path, Links::kFollow, &at_path));
  EXPECT_EQ(through_descriptor.type, FileType::kRegular);
  // An inode number is unique only within one device, so both are needed to say that two handles
  // mean one file.
  EXPECT_EQ(through_descriptor.identity.device, at_path.identity.device);
  EXPECT_EQ(through_descriptor.identity.inode, at_path.identity.inode);
  EXPECT_EQ(through_descriptor.identity.size, 3);
  FileStatus none;
  EXPECT_EQ(StatusOfDescriptor(-1, &none), std::errc::bad_file_descriptor);
}

TEST(ConsoleTest, ADescriptorStaysTheFileOpenedWhenItsNameGoes) {
  test_support::ScratchFolder folder;
  const std::string path = folder.Write("output.csv", "abc");
  const std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(path.c_str(), "ab"), std::fclose);
  ASSERT_NE(stream, nullptr);
  FileStatus at_path;
  ASSERT_FALSE(StatusOf(path, Links::kFollow, &at_path));
  // The status by path has to be taken before this call, since afterwards only the open descriptor
  // still leads to the file.
  ASSERT_FALSE(RemoveFile(path));
  FileStatus after;
  ASSERT_FALSE(StatusOfDescriptor(fileno(stream.get()), &after));
  EXPECT_EQ(after.identity.inode, at_path.identity.inode);
}

}  // namespace
}  // namespace ktvcat::platform
