// Index pages: the entry bytes of each key kind, their order, and the tree of
// leaf and node pages (with the tail pointer) for one, a few hundred and a
// hundred thousand rows, decoded from the written pages.

#include "mdbgen/index_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "mdbgen/jet4_format.h"
#include "scratch_folder.h"

namespace mdbgen {
namespace {

// Builds indexes with IndexWriter, commits them to a page file and decodes the raw pages again, so
// the tests see the stored bytes and not the writer's own view of them. IndexWriterTest::Finish
// does the writing and returns a WrittenIndex. That class reads the entries in two ways, down the
// tree from the root and along the linked leaves, and both must give the same list. Page fields
// are read low byte first, while keys and child page numbers inside entries are read high byte
// first.
uint32_t U16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }
// High byte first, so that comparing entries byte by byte gives the same order as comparing the
// numbers.
uint32_t BigEndian32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Spaced pairs of digits make a failed comparison readable. Taking the bytes as unsigned char
// keeps c >> 4 within 0 to 15.
std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

// The written index, read back page by page.
class WrittenIndex {
 public:
  WrittenIndex(const std::string& path, IndexWriter::Written written)
      : bytes_(ktvcat::test_support::ReadFileBytes(path)), written_(written) {}

  std::string Page(uint32_t n) const { return bytes_.substr(n * jet4::kPageSize, jet4::kPageSize); }
  // A set mask bit marks where an entry ends, counted from the start of the entry area. Two
  // entries of 9 bytes set bits 9 and 18 and are cut out as bytes 0 to 8 and 9 to 17.
  std::vector<std::string> Entries(uint32_t n) const {
    const std::string page = Page(n);
    std::vector<std::string> entries;
    size_t start = 0;
    // Starts at 1 because an entry has at least one byte, and includes the upper bound so that an
    // entry may end exactly at the end of the page.
    for (size_t at = 1; at <= jet4::kPageSize - jet4::kIndexEntriesStart; ++at) {
      if (page[jet4::kIndexEntryMaskOffset + at / 8] >> (at % 8) & 1) {
        entries.push_back(page.substr(jet4::kIndexEntriesStart + start, at - start));
        start = at;
      }
    }
    // The recorded free space must be what remains after the last marked entry, which also exposes
    // a missing final mask bit.
    EXPECT_EQ(U16(page, jet4::kIndexFreeSpaceOffset),
              jet4::kPageSize - jet4::kIndexEntriesStart - start);
    return entries;
  }
  // The leaf entries under page `n`, walking node entries and tail pointers;
  // checks on the way that each node entry is its child's last entry.
  std::vector<std::string> LeafEntries(uint32_t n, int* depth) const {
    const std::string page = Page(n);
    EXPECT_EQ(U32(page, jet4::kIndexOwnerOffset), kOwner);
    if (page[0] == jet4::kPageIndexLeaf) {
      *depth = 1;
      return Entries(n);
    }
    EXPECT_EQ(page[0], jet4::kPageIndexNode);
    std::vector<std::string> out;
    std::vector<uint32_t> children;
    std::vector<std::string> bounds;
    // A node entry is a copy of the last entry of a child followed by the page number of that
    // child, so it is split at the pointer size from its end.
    for (const std::string& entry : Entries(n)) {
      children.push_back(BigEndian32(entry, entry.size() - jet4::kIndexChildPointerSize));
      bounds.push_back(entry.substr(0, entry.size() - jet4::kIndexChildPointerSize));
    }
    // The tail page is the last child and has no node entry, hence no bound to compare. A field of
    // 0 means there is none.
    const uint32_t tail = U32(page, jet4::kIndexTailPageOffset);
    if (tail != 0) children.push_back(tail);
    for (size_t c = 0; c < children.size(); ++c) {
      const std::vector<std::string> below = LeafEntries(children[c], depth);
      EXPECT_FALSE(below.empty());
      // EXPECT_FALSE does not stop the function, so the emptiness test is repeated here before
      // back() is called.
      if (c < bounds.size() && !below.empty()) {
        EXPECT_EQ(Hex(below.back()), Hex(bounds[c]));
      }
      out.insert(out.end(), below.begin(), below.end());
    }
    // A leaf sets the depth to 1 and each node level adds one on the way back. Each child
    // overwrites the value, so the result is the depth along the last child.
    ++*depth;
    return out;
  }
  // The leaves from the first, through their next page fields, checking the
  // previous page fields; returns their entries.
  std::vector<std::string> LeafChain() const {
    // Goes down the left edge to the first leaf. A node without entries has its tail page as its
    // first child.
    uint32_t page = written_.root_page;
    while (Page(page)[0] == jet4::kPageIndexNode) {
      const auto entries = Entries(page);
      page = entries.empty() ? U32(Page(page), jet4::kIndexTailPageOffset)
                             : BigEndian32(entries[0], entries[0].size() - 4);
    }
    std::vector<std::string> out;
    uint32_t previous = 0;
    while (page != 0) {
      // Starts from 0, so the first leaf must name no previous page, and each later one must name
      // the leaf just left.
      EXPECT_EQ(U32(Page(page), jet4::kIndexPreviousPageOffset), previous);
      const auto entries = Entries(page);
      out.insert(out.end(), entries.begin(), entries.end());
      previous = page;
      page = U32(Page(page), jet4::kIndexNextPageOffset);
    }
    return out;
  }
  // An arbitrary owner number, passed to Finish and expected back on each page the tree walk
  // visits.
  static constexpr uint32_t kOwner = 77;

 private:
  std::string bytes_;
  IndexWriter::Written written_;
};

class IndexWriterTest : public ::testing::Test {
 protected:
  // Writes `index` and returns it read back.
  WrittenIndex Finish(IndexWriter& index) {
    // The file is read back from disk, so Flush and Commit have to come before the WrittenIndex is
    // made. Keeping index pages off page 0 also matters to the links, where 0 stands for no page.
    PageFile file(path_);
    file.Allocate(1);  // page 0 is not an index page
    UsageMapPages maps(file, file.Allocate());
    const IndexWriter::Written written = index.Finish(file, maps, WrittenIndex::kOwner);
    maps.Flush();
    file.Commit();
    entries_ = written.entries;
    root_ = written.root_page;
    return WrittenIndex(path_, written);
  }
  // Declared before path_, which is built from it; members are initialised in order of
  // declaration.
  const ktvcat::test_support::ScratchFolder folder_{"index-writer"};
  const std::string path_ = folder_.File("index.mdb");
  uint32_t entries_ = 0;
  uint32_t root_ = 0;
};

// Makes a value that is present, with its bytes as a row stores them. A default EncodedValue{}
// serves as NULL in these tests.
EncodedValue Stored(const std::string& little_endian) {
  EncodedValue value;
  value.is_null = false;
  value.bytes = little_endian;
  return value;
}

EncodedValue Long(int32_t v) {
  std::string bytes(4, '\0');
  // Shifting the unsigned form keeps negative numbers well defined: -1 gives ff ff ff ff, and 5
  // gives 05 00 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
  return Stored(bytes);
}

TEST_F(IndexWriterTest, EntriesSortAsTheirKeysWithNullFirst) {
  IndexWriter index(
      {"ix", {"b", "i", "l"}, false, false},
      {{0, 0, ColumnKind::kByte}, {1, 1, ColumnKind::kInteger}, {2, 2, ColumnKind::kLongInteger}});
  const auto add = [&](EncodedValue b, EncodedValue i, EncodedValue l, uint32_t page, uint8_t row) {
    const std::vector<EncodedValue> values = {b, i, l};
    index.AddEntry(values, page, row);
  };
  // In the stored entry, 7f precedes a present key value, the integers are turned high byte first
  // with the sign bit flipped, and page and row close it: -1 as an Integer becomes 7f ff, and page
  // 0x010203, row 4 becomes 01 02 03 04. The literals that contain a zero byte need their length
  // given.
  add(Stored("\x02"), Stored(std::string("\xff\xff", 2)), Long(-1), 0x010203, 4);  // 2, -1, -1
  add(Stored("\x02"), Stored(std::string("\x01\x00", 2)), Long(5), 9, 1);          // 2, 1, 5
  // A NULL key is the single byte 00 without a value, which sorts it ahead of keys starting with
  // 7f.
  add(EncodedValue{}, Stored(std::string("\x00\x80", 2)), Long(INT32_MIN), 9, 2);  // NULL
  add(Stored("\xff"), Stored(std::string("\x00\x80", 2)), Long(INT32_MAX), 9, 3);  // 255, -32768
  // With equal keys the page and row decide, so page 9 comes before page 0x010203 although it was
  // added later.
  add(Stored("\x02"), Stored(std::string("\xff\xff", 2)), Long(-1), 9, 0);  // a twin of the first
  const WrittenIndex written = Finish(index);
  EXPECT_EQ(entries_, 5u);
  int depth = 0;
  const std::vector<std::string> entries = written.LeafEntries(root_, &depth);
  EXPECT_EQ(depth, 1);
  std::vector<std::string> hex;
  for (const std::string& entry : entries) hex.push_back(Hex(entry));
  EXPECT_EQ(hex, (std::vector<std::string>{
                     "00 7f 00 00 7f 00 00 00 00 00 00 09 02",
                     "7f 02 7f 7f ff 7f 7f ff ff ff 00 00 09 00",
                     "7f 02 7f 7f ff 7f 7f ff ff ff 01 02 03 04",
                     "7f 02 7f 80 01 7f 80 00 00 05 00 00 09 01",
                     "7f ff 7f 00 00 7f ff ff ff ff 00 00 09 03",
                 }));
}

TEST_F(IndexWriterTest, LargeIndexesAreTreesOfLeavesUnderNodePages) {
  // 401 entries of 9 bytes fill a leaf; 278 node entries of 13 bytes a node page.
  for (const int rows : {0, 1, 401, 402, 5000, 120000}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    IndexWriter index({"PrimaryKey", {"id"}, true, false}, {{0, 0, ColumnKind::kLongInteger}});
    // 7919 is prime and divides none of the row counts, so the keys run through 0 to rows - 1
    // without a repeat. With 0 rows the loop is not entered and nothing is taken modulo 0.
    for (int i = 0; i < rows; ++i) {
      // Added out of key order, as rows arrive.
      const int key = (i * 7919) % rows;
      // Subtracting 1000 gives the larger indexes both negative and positive keys, so the order
      // across zero is tested.
      const std::vector<EncodedValue> values = {Long(key - 1000)};
      index.AddEntry(values, 1000 + static_cast<uint32_t>(key) / 200,
                     static_cast<uint8_t>(key % 200));
    }
    const WrittenIndex written = Finish(index);
    EXPECT_EQ(entries_, static_cast<uint32_t>(rows));
    int depth = 0;
    const std::vector<std::string> entries = written.LeafEntries(root_, &depth);
    // Two levels hold 401 * 278 = 111478 entries, so 120000 rows need a third. An empty index is
    // still one leaf.
    EXPECT_EQ(depth, rows <= 401 ? 1 : rows <= 401 * 278 ? 2 : 3);
    ASSERT_EQ(entries.size(), static_cast<size_t>(rows));
    for (int k = 0; k < rows; ++k) {
      const std::string& entry = entries[k];
      ASSERT_EQ(entry.size(), 9u);
      // Flipping the sign bit makes the order unsigned: key -1000 is fffffc18 and is stored as
      // 7ffffc18. Byte 0 is skipped because it is the flag.
      ASSERT_EQ(BigEndian32(entry, 1), static_cast<uint32_t>(k - 1000) ^ 0x80000000u) << k;
      // Page and row share the last four bytes: entry 401 lies on page 1002, row 1, so the number
      // is 1002 * 256 + 1 = 256513.
      ASSERT_EQ(BigEndian32(entry, 5), (1000u + k / 200) << 8 | static_cast<uint32_t>(k % 200));
    }
    EXPECT_EQ(written.LeafChain(), entries);
  }
}

TEST_F(IndexWriterTest, RefusesWhatItCannotIndex) {
  // A text column cannot be a key here, and neither no key columns nor eleven are accepted.
  EXPECT_THROW(IndexWriter({"t", {"t"}, false, false}, {{0, 0, ColumnKind::kText}}),
               std::runtime_error);
  EXPECT_THROW(IndexWriter({"none", {}, false, false}, {}), std::runtime_error);
  std::vector<IndexWriter::KeyColumn> eleven(11, {0, 0, ColumnKind::kByte});
  EXPECT_THROW(IndexWriter({"wide", {}, false, false}, eleven), std::runtime_error);

  IndexWriter primary({"pk", {"id"}, true, false}, {{0, 0, ColumnKind::kLongInteger}});
  const std::vector<EncodedValue> null_key = {EncodedValue{}};
  // A NULL in a primary key is refused as soon as the entry is added.
  EXPECT_THROW(primary.AddEntry(null_key, 5, 0), std::runtime_error);

  IndexWriter unique({"u", {"id"}, false, true}, {{0, 0, ColumnKind::kLongInteger}});
  const std::vector<EncodedValue> one = {Long(1)};
  // AddEntry takes both the repeated NULL and the repeated 1 without complaint. The duplicate key
  // is reported by Finish.
  unique.AddEntry(one, 5, 0);
  unique.AddEntry(null_key, 5, 1);
  unique.AddEntry(null_key, 5, 2);
  unique.AddEntry(one, 5, 3);
  PageFile file(path_);
  UsageMapPages maps(file, file.Allocate());
  // The message is checked as well as the type, so an unrelated runtime_error from the page file
  // would not pass for the duplicate.
  try {
    unique.Finish(file, maps, 3);
    ADD_FAILURE() << "a key twice in a unique index";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("two rows have the same key"), std::string::npos);
  }
}

}  // namespace
}  // namespace mdbgen
