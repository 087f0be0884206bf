// A C++ file stream opened by a UTF-8 path.

#include "conversion/platform/file_stream.h"

#include <gtest/gtest.h>

#include <string>

#include "scratch_folder.h"

namespace ktvcat::platform {
namespace {

TEST(FileStreamTest, OpensByTheUtf8NameAndReportsAFailure) {
  test_support::ScratchFolder folder;
  const std::string path = folder.File("歌曲.csv");
  std::ofstream out;
  OpenFileStream(out, path, std::ios::binary | std::ios::trunc);
  ASSERT_TRUE(out.is_open());
  out << "S_Code,S_Name\n";
  // Closing writes out the buffered text, which must happen before the file is read back by its
  // path.
  out.close();
  EXPECT_EQ(test_support::ReadFileBytes(path), "S_Code,S_Name\n");
  std::ofstream nowhere;
  // The parent folder does not exist and is not created. The failure shows in the stream's state,
  // with no exception thrown.
  OpenFileStream(nowhere, folder.File("missing/歌曲.csv"), std::ios::binary);
  EXPECT_FALSE(nowhere.is_open());
  EXPECT_FALSE(nowhere);
}

}  // namespace
}  // namespace ktvcat::platform
