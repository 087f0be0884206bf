// Damage done to copies of the real sample files (tests/data/access), one
// word at a time, where each would otherwise be read as other rows with
// success: every read fails naming the table, the page and the row. And the
// count of a table's rows that the samples' indexes confirm.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "access_samples.h"
#include "conversion/access/access_database.h"
#include "conversion/access/page_damage.h"
#include "conversion/access/read_everything.h"
#include "conversion/access/render.h"
#include "conversion/base/error.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::ReadEverything;

using test_support::Get16;
using test_support::Put16;

struct Mutation {
  const char* sample;
  size_t offset;  // of the 16-bit word in the file
  uint32_t before;
  uint32_t after;
  const char* table;
  const char* at;  // the page and row the error names
};

// The word is a row-table entry of a data page. Each change gives other
// rows, not an error, when rows are trusted as they lie.
const Mutation kMutations[] = {
    // A row moved to another page (flag 0x4000): its offset, three bits
    // lower, takes 4 bytes from the row before it, which reads as NULLs.
    {"overflowTestV2000.mdb", 27 * 4096 + 14 + 2 * 4, 0x4f6f, 0x4f6b, "Table1", "page 27, row "},
    // The only row of a long-value page starts one byte early: the memo
    // would be read one byte off (the page's free space disagrees).
    {"test2V2000.mdb", 59 * 4096 + 14, 0x0d48, 0x0d47, "MSP_PROJECTS",
     "page 59, whose row 0 is damaged"},
    // Jet 3: the last row of a page starts a byte late.
    {"testV1997.mdb", 63500, 0x07a2, 0x07a3, "Table", "page 31, row 1"},
    // The page's free space one byte more than its rows leave.
    {"testV1997.mdb", 31 * 2048 + 2, 0x0794, 0x0795, "Table", "page 31, row 1 is damaged"},
    // The only row of a page the scan then never enters, with its offset
    // beyond the page and both flags: a short read is no stale count.
    {"fixedNumericTestV2000.mdb", 28 * 4096 + 14, 0x0f7a, 0xffff, "test", "page 28, row 0"},
    // The last row of a long value's chain starts a byte early.
    {"test2V2000.mdb", 58 * 4096 + 14, 0x05ca, 0x05c9, "MSP_PROJECTS",
     "page 58, whose row 0 is damaged"},
    // A row flagged deleted with its bytes in a table without an index,
    // the one row the definition counts beyond the read.
    {"delTestV2000.mdb", 31 * 4096 + 14, 0x0ff1, 0xcff1, "Table",
     "1 rows flagged deleted with their bytes, as many as are missing"},
};

TEST(SampleDamageTest, OneWordChangesOfRealSamplesFailNamingTablePageAndRow) {
  test_support::ScratchFolder folder("sample-damage");
  for (const Mutation& m : kMutations) {
    SCOPED_TRACE(m.sample);
    std::vector<uint8_t> bytes = test_support::LoadBytes(test_support::AccessSample(m.sample));
    ASSERT_EQ(Get16(bytes, m.offset), m.before);
    const std::string path = folder.File(m.sample);
    test_support::SaveBytes(path, bytes);
    ASSERT_EQ(ReadEverything(path).find("error"), std::string::npos);
    Put16(bytes, m.offset, m.after);
    test_support::SaveBytes(path, bytes);
    const std::string read = ReadEverything(path);
    EXPECT_EQ(read.rfind("error: cannot read table \"", 0), 0u) << read;
    EXPECT_NE(read.find(m.table), std::string::npos) << read;
    EXPECT_NE(read.find(m.at), std::string::npos) << read;
    EXPECT_NE(read.find("the file is damaged"), std::string::npos) << read;
  }
}

// A row flagged as moved here that no pointer reaches is a row when the
// definition counts it: the same rows as before, not one fewer.
TEST(SampleDamageTest, AMovedHereFlagOnARowTheDefinitionCountsReadsTheSameRows) {
  test_support::ScratchFolder folder("sample-damage");
  const size_t offset = 27 * 4096 + 14;  // overflowTestV2000.mdb, page 27, entry 0
  std::vector<uint8_t> bytes =
      test_support::LoadBytes(test_support::AccessSample("overflowTestV2000.mdb"));
  ASSERT_EQ(Get16(bytes, offset), 0x0fdfu);
  const std::string path = folder.File("overflowTestV2000.mdb");
  test_support::SaveBytes(path, bytes);
  const std::string before = ReadEverything(path);
  ASSERT_EQ(before.find("error"), std::string::npos) << before;
  Put16(bytes, offset, 0x8fdf);
  test_support::SaveBytes(path, bytes);
  EXPECT_EQ(ReadEverything(path), before);
}

}  // namespace
}  // namespace ktvcat
