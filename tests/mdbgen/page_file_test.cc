// Page output under a temporary name, renamed into place only on Commit.

#include "mdbgen/page_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "scratch_folder.h"

namespace mdbgen {
namespace {

// Checks that PageFile shows its output under the final name only after Commit and leaves nothing
// behind otherwise. Inner scopes end the writer's life before the folder is inspected, and Entries
// counts every name there, so a leftover temporary file is noticed too.
class PageFileTest : public ::testing::Test {
 protected:
  size_t Entries() const { return folder_.Names().size(); }
  const ktvcat::test_support::ScratchFolder folder_{"page-file"};
  const std::filesystem::path dir_ = folder_.path();
};

TEST_F(PageFileTest, CommitMovesTheCompleteFileIntoPlace) {
  const std::string path = (dir_ / "out.mdb").string();
  {
    PageFile file(path);
    // Allocate returns the first page number of the run: two pages take 0 and 1, so the next is 2.
    EXPECT_EQ(file.Allocate(2), 0u);
    EXPECT_EQ(file.Allocate(), 2u);
    Page page{};
    page[0] = 7;
    file.Write(2, page);
    // Reusing the buffer and writing page 2 before page 0 shows that Write takes the bytes at the
    // call and accepts any order.
    page[0] = 5;
    file.Write(0, page);
    EXPECT_FALSE(std::filesystem::exists(path));
    file.Commit();
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(bytes.size(), 3u * 4096u);
  EXPECT_EQ(bytes[0], 5);
  EXPECT_EQ(bytes[4096], 0);  // never written: zeros
  EXPECT_EQ(bytes[8192], 7);
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(PageFileTest, AbandonedFileLeavesNothing) {
  {
    PageFile file((dir_ / "out.mdb").string());
    file.Allocate();
    file.Write(0, Page{});
  }
  EXPECT_EQ(Entries(), 0u);
}

TEST_F(PageFileTest, ErrorsNameTheFile) {
  try {
    PageFile file((dir_ / "missing" / "out.mdb").string());
    ADD_FAILURE() << "created in a missing folder";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing/out.mdb"), std::string::npos) << e.what();
  }
  PageFile file((dir_ / "out.mdb").string());
  EXPECT_THROW(file.Write(0, Page{}), std::logic_error);  // not allocated
}

}  // namespace
}  // namespace mdbgen
