// The database writer: the definition page (page 0) as libmdb and
// mdb-reader read it, and the rules of the streaming table interface.

#include "mdbgen/database_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "libmdb_table.h"
#include "mdb_reader.h"
#include "scratch_folder.h"

namespace mdbgen {
namespace {

using nlohmann::json;

// Writes small databases into a scratch folder and reads them back, so the writer is judged by
// what other readers make of its pages. Two tests look at the bytes of page 0 directly. The others
// go through DatabaseWriter, whose calls run BeginTable, AddRow for the table just begun, then
// Commit, and the finished file is then opened with libmdb or mdb-reader. Input the writer must
// refuse is expected to raise std::runtime_error.
class DatabaseWriterTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return folder_.File(name); }
  ktvcat::test_support::ScratchFolder folder_{"dbwriter"};
};

// The plainest column list BeginTable accepts, for tests in which the columns do not matter; an
// empty list would be refused.
std::vector<ColumnSpec> OneInteger() {
  ColumnSpec c;
  c.name = "n";
  c.kind = ColumnKind::kInteger;
  return {c};
}

TEST(DatabaseDefinitionPageTest, CarriesTheJet4Signature) {
  const Page page = DatabaseDefinitionPage(1033);
  EXPECT_EQ(page[0], 0x00);
  EXPECT_EQ(page[1], 0x01);
  // The 16 bytes are 15 characters and their closing NUL, at offsets 4 to 19, so the version at
  // 0x14 follows directly.
  EXPECT_EQ(std::memcmp(&page[4], "Standard Jet DB\0", 16), 0);
  EXPECT_EQ(page[0x14], 0x01);
  // Two calls with one sort order must agree byte for byte, so nothing like the clock may enter
  // the page, while another sort order must show in it.
  EXPECT_TRUE(DatabaseDefinitionPage(1033) == page);
  EXPECT_FALSE(DatabaseDefinitionPage(2052) == page);
}

TEST(DatabaseDefinitionPageTest, AceVersionsCarryTheAceSignature) {
  // 0x0103 is the one version here with a high byte: it must be stored low byte first, as 03 at
  // 0x14 and 01 at 0x15.
  for (const uint32_t version : {2u, 3u, 0x0103u, 4u, 5u, 6u}) {
    SCOPED_TRACE(version);
    const Page page = DatabaseDefinitionPage(1033, version);
    EXPECT_EQ(std::memcmp(&page[4], "Standard ACE DB\0", 16), 0);
    EXPECT_EQ(page[0x14], version & 0xff);
    EXPECT_EQ(page[0x15], version >> 8);
    EXPECT_EQ(page[0x16], 0);
  }
}

TEST_F(DatabaseWriterTest, LibmdbReadsEveryAceVersion) {
  for (const uint32_t version : {2u, 3u, 0x0103u, 4u, 5u, 6u}) {
    SCOPED_TRACE(version);
    const std::string path = File("v" + std::to_string(version) + ".accdb");
    DatabaseWriter writer(path, 1033, version);
    writer.BeginTable("T", OneInteger());
    writer.AddRow(std::vector<json>{json(5)});
    writer.Commit();
    // libmdb reports the low byte alone, so versions 3 and 0x0103 both come back as 3.
    EXPECT_EQ(mdbgen_test::ReadHeaderWithLibmdb(path).jet_version,
              static_cast<int>(version & 0xff));
    EXPECT_EQ(mdbgen_test::LibmdbUserTables(path), std::vector<std::string>{"T"});
  }
  // The constructor itself refuses these: 0 and 7 lie outside the versions above, and 0x0100 has a
  // high byte over a zero low byte.
  for (const uint32_t version : {0u, 7u, 0x0100u}) {
    SCOPED_TRACE(version);
    EXPECT_THROW(DatabaseWriter(File("bad.accdb"), 1033, version), std::runtime_error);
  }
}

TEST_F(DatabaseWriterTest, LibmdbReadsTheHeader) {
  struct Case {
    uint32_t lcid;
    int code_page;
  };
  for (const Case& c : {Case{1033, 1252}, Case{2052, 936}, Case{1028, 950}, Case{1041, 932}}) {
    SCOPED_TRACE(c.lcid);
    const std::string path = File("h" + std::to_string(c.lcid) + ".mdb");
    // Without a version argument the file must read back as version 1. Commit with no table begun
    // still has to give a readable file.
    DatabaseWriter writer(path, c.lcid);
    writer.Commit();
    const mdbgen_test::LibmdbHeader header = mdbgen_test::ReadHeaderWithLibmdb(path);
    EXPECT_EQ(header.jet_version, 1);
    EXPECT_EQ(header.sort_order, static_cast<int>(c.lcid));
    // The test passes in a sort order and no code page, so the code page has to follow from it, as
    // 936 does from 2052.
    EXPECT_EQ(header.code_page, c.code_page);
    EXPECT_EQ(header.database_key, 0);
    EXPECT_TRUE(mdbgen_test::LibmdbUserTables(path).empty());
  }
}

TEST_F(DatabaseWriterTest, MdbReaderSeesNoPasswordAndTheFixedCreationDate) {
  const std::string reason = ktvcat::test_support::MdbReaderUnavailableReason();
  // GTEST_SKIP returns from the test body, so nothing below runs where mdb-reader cannot be
  // started.
  if (!reason.empty()) GTEST_SKIP() << reason;
  const std::string path = File("p.mdb");
  DatabaseWriter writer(path, 2052);
  writer.BeginTable("T", OneInteger());
  writer.AddRow(std::vector<json>{5});
  writer.Commit();
  const json dump = ktvcat::test_support::DumpWithMdbReader(path);
  EXPECT_EQ(dump["database"]["password"], nullptr);
  EXPECT_EQ(dump["database"]["creationDate"], json({{"date", "2000-01-01T00:00:00.000"}}));
  EXPECT_EQ(dump["tables"]["T"]["rows"], json::parse("[[5]]"));
}

TEST_F(DatabaseWriterTest, TablesStreamOneAfterAnother) {
  const std::string path = File("s.mdb");
  DatabaseWriter writer(path, 1033);
  writer.BeginTable("A", OneInteger());
  for (int i = 0; i < 1000; ++i) writer.AddRow(std::vector<json>{i});
  // Beginning a table ends the one before it. B gets no rows and must still be listed, with a row
  // count of 0.
  writer.BeginTable("B", OneInteger());
  writer.BeginTable("C", OneInteger());
  writer.AddRow(std::vector<json>{-1});
  // Nothing may appear under the final name before Commit, even after a thousand rows.
  EXPECT_FALSE(std::filesystem::exists(path));
  writer.Commit();
  EXPECT_EQ(mdbgen_test::LibmdbUserTables(path), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(mdbgen_test::ReadWithLibmdb(path, "A").rows.size(), 1000u);
  EXPECT_EQ(mdbgen_test::ReadWithLibmdb(path, "B").rows.size(), 0u);
  EXPECT_EQ(mdbgen_test::ReadWithLibmdb(path, "C").rows.size(), 1u);
}

TEST_F(DatabaseWriterTest, RefusesDuplicateAndReservedNames) {
  DatabaseWriter writer(File("d.mdb"), 1033);
  writer.BeginTable("Songs", OneInteger());
  // Names are compared without regard to case, so SONGS collides with Songs. The same writer then
  // takes the further refused calls.
  EXPECT_THROW(writer.BeginTable("SONGS", OneInteger()), std::runtime_error);
  EXPECT_THROW(writer.BeginTable("MSysObjects", OneInteger()), std::runtime_error);
  EXPECT_THROW(writer.BeginTable("", OneInteger()), std::runtime_error);
  EXPECT_THROW(writer.BeginTable("NoColumns", {}), std::runtime_error);
  std::vector<ColumnSpec> twice = OneInteger();
  twice.push_back(twice[0]);
  // The copied column differs from the first by case alone, n against N, which must count as a
  // duplicate.
  twice[1].name = "N";
  EXPECT_THROW(writer.BeginTable("Twice", twice), std::runtime_error);
  // A sort order of 0 is refused, and so is 70000, which exceeds the 16-bit maximum of 65535.
  EXPECT_THROW(DatabaseWriter(File("x.mdb"), 0), std::runtime_error);
  EXPECT_THROW(DatabaseWriter(File("x.mdb"), 70000), std::runtime_error);
}

}  // namespace
}  // namespace mdbgen
