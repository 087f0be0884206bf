// The checks of an Access file's first page: format, sort order, password and
// encryption, and the files that are refused before libmdb sees them.

#include "conversion/access/file_header.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "access_samples.h"
#include "conversion/base/error.h"
#include "mdbgen/database_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

using test_support::AccessSample;
using test_support::AccessSampleFiles;
using test_support::RunUnprivileged;
using test_support::ScratchFolder;

std::vector<uint8_t> ReadBytes(const fs::path& path, size_t size) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The error message of `f`, or "" when it does not throw.
template <typename F>
std::string ErrorOf(F f) {
  try {
    f();
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "";
}

class FileHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jet4_ = ReadBytes(AccessSample("testV2000.mdb"), 4096);
    jet4_size_ = fs::file_size(AccessSample("testV2000.mdb"));
  }

  // The stored header is masked by XOR with a fixed key stream, so XOR-ing a
  // stored byte with `delta` changes the unmasked byte by the same delta.
  static void Flip(std::vector<uint8_t>* page, size_t offset, uint8_t delta) {
    (*page)[offset] ^= delta;
  }

  std::vector<uint8_t> jet4_;
  uint64_t jet4_size_ = 0;
};

TEST_F(FileHeaderTest, ReadsJet4Facts) {
  const FileHeader header = DecodeFileHeader(jet4_, jet4_size_, "t.mdb");
  EXPECT_EQ(header.format, AccessFormat::kJet4);
  EXPECT_EQ(header.page_size, 4096u);
  EXPECT_EQ(header.page_count, jet4_size_ / 4096);
  EXPECT_EQ(header.sort_order_lcid, 1033u);
}

TEST_F(FileHeaderTest, ReadsJet3Facts) {
  const fs::path path = AccessSample("testV1997.mdb");
  const FileHeader header = ReadFileHeader(path.string());
  EXPECT_EQ(header.format, AccessFormat::kJet3);
  EXPECT_EQ(header.page_size, 2048u);
  EXPECT_EQ(header.page_count, fs::file_size(path) / 2048);
  EXPECT_EQ(header.sort_order_lcid, 1033u);
}

TEST_F(FileHeaderTest, ReadsTheSortOrderFromTheMaskedRegion) {
  // 1033 = 0x0409 -> 2052 = 0x0804.
  Flip(&jet4_, 0x6E, 0x09 ^ 0x04);
  Flip(&jet4_, 0x6F, 0x04 ^ 0x08);
  EXPECT_EQ(DecodeFileHeader(jet4_, jet4_size_, "t.mdb").sort_order_lcid, 2052u);
  EXPECT_EQ(DecodeFileHeader(jet4_, jet4_size_, "t.mdb").sort_order_version, 0);
  // The version byte after the LCID: 1 for Access 2010's General.
  Flip(&jet4_, 0x71, 0x01);
  EXPECT_EQ(DecodeFileHeader(jet4_, jet4_size_, "t.mdb").sort_order_version, 1);
  EXPECT_EQ(DecodeFileHeader(jet4_, jet4_size_, "t.mdb").sort_order_lcid, 2052u);
}

TEST_F(FileHeaderTest, RefusesAJet4DatabasePassword) {
  Flip(&jet4_, 0x42, 'p');
  EXPECT_EQ(ErrorOf([&] { DecodeFileHeader(jet4_, jet4_size_, "t.mdb"); }),
            "cannot open the Access database \"t.mdb\": the database is password-protected");
}

TEST_F(FileHeaderTest, RefusesAPasswordInItsLastByte) {
  Flip(&jet4_, 0x42 + 39, 1);
  EXPECT_NE(ErrorOf([&] { DecodeFileHeader(jet4_, jet4_size_, "t.mdb"); }).find("password"),
            std::string::npos);
}

TEST_F(FileHeaderTest, RefusesAnEncryptedDatabase) {
  Flip(&jet4_, 0x3E, 0x5A);
  EXPECT_EQ(ErrorOf([&] { DecodeFileHeader(jet4_, jet4_size_, "t.mdb"); }),
            "cannot open the Access database \"t.mdb\": the database is encrypted");
}

TEST_F(FileHeaderTest, RefusesAJet3DatabasePassword) {
  std::vector<uint8_t> jet3 = ReadBytes(AccessSample("testV1997.mdb"), 2048);
  ASSERT_EQ(jet3.size(), 2048u);
  Flip(&jet3, 0x42 + 5, 'x');
  EXPECT_NE(ErrorOf([&] { DecodeFileHeader(jet3, 2048 * 10, "t.mdb"); }).find("password"),
            std::string::npos);
}

TEST_F(FileHeaderTest, RefusesTheRealPasswordSample) {
  const fs::path path = AccessSample("passwordV2000.mdb");
  EXPECT_EQ(ErrorOf([&] { ReadFileHeader(path.string()); }),
            "cannot open the Access database \"" + path.string() +
                "\": the database is password-protected");
}

TEST_F(FileHeaderTest, EveryOtherSampleHasNoPassword) {
  for (const std::string& file : AccessSampleFiles()) {
    if (file.ends_with("/passwordV2000.mdb")) continue;
    EXPECT_EQ(ErrorOf([&] { ReadFileHeader(file); }), "") << file;
  }
}

struct BadHeaderCase {
  const char* name;
  size_t offset;  // A stored byte to replace ...
  uint8_t value;  // ... with this value.
  uint64_t size;  // The file size to claim (0: the real one).
  const char* expected;
};

class BadHeaderTest : public FileHeaderTest, public ::testing::WithParamInterface<BadHeaderCase> {};

TEST_P(BadHeaderTest, FailsWithItsReason) {
  const BadHeaderCase& c = GetParam();
  if (c.offset != SIZE_MAX) jet4_[c.offset] = c.value;
  const std::string error =
      ErrorOf([&] { DecodeFileHeader(jet4_, c.size ? c.size : jet4_size_, "t.mdb"); });
  EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  EXPECT_EQ(error.rfind("cannot open the Access database \"t.mdb\": ", 0), 0u) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadHeaderTest,
    ::testing::Values(BadHeaderCase{"WrongPageType", 0, 1, 0, "not an Access database"},
                      BadHeaderCase{"WrongMagic", 4, 'X', 0, "not an Access database"},
                      BadHeaderCase{"UnknownVersion", 0x14, 9, 0, "unknown Access file version 9"},
                      BadHeaderCase{"AceVersionWithJetMagic", 0x14, 2, 0, "magic does not match"},
                      BadHeaderCase{"SizeNotWholePages", SIZE_MAX, 0, 4096 * 10 + 1, "truncated"},
                      BadHeaderCase{"TooFewPages", SIZE_MAX, 0, 4096 * 2, "truncated"}),
    [](const auto& info) { return std::string(info.param.name); });

class FileProblemTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    return folder_.Write(name, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  }
  ScratchFolder folder_{"header"};
  const fs::path dir_ = folder_.path();
};

TEST_F(FileProblemTest, EachBadFileFailsWithItsReason) {
  std::mt19937 random(7);
  std::vector<uint8_t> noise(8192);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> sqlite(4096, 0);
  const char kSqliteMagic[] = "SQLite format 3";
  std::copy(kSqliteMagic, kSqliteMagic + sizeof kSqliteMagic, sqlite.begin());
  struct Case {
    fs::path path;
    std::string reason;
  } cases[] = {
      {dir_ / "missing.mdb", "the file does not exist"},
      {dir_, "it is a directory"},
      {Write("empty.mdb", {}), "the file is empty"},
      {Write("short.mdb", std::vector<uint8_t>(100, 0)), "too short"},
      {Write("noise.mdb", noise), "not an Access database"},
      {Write("sqlite.mdb", sqlite), "not an Access database"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        ErrorOf([&] { ReadFileHeader(c.path.string()); }),
        "cannot open the Access database \"" + c.path.string() + "\": " +
            (c.reason == "too short" ? "the file is too short to be an Access database (100 bytes)"
             : c.reason == "not an Access database"
                 ? "not an Access database (the file does not start with an Access "
                   "header)"
                 : c.reason));
  }
}

// The version is the byte at 0x14; libmdb reads the versions 0 to 6 and
// ignores the bytes after it, which Access 2010 and later may set.
TEST(FileVersionTest, AcceptsEveryVersionLibmdbReadsAndRefusesTheRest) {
  const struct {
    uint32_t version;  // the 32-bit field as mdbgen writes it
    AccessFormat format;
    const char* refusal;  // "" when the file is accepted
  } cases[] = {
      {1, AccessFormat::kJet4, ""},
      {0x0101, AccessFormat::kJet4, ""},
      {2, AccessFormat::kAce12, ""},
      {3, AccessFormat::kAce14, ""},
      {0x0103, AccessFormat::kAce14, ""},  // Access 2010
      {4, AccessFormat::kAce15, ""},
      {5, AccessFormat::kAce16, ""},
      {6, AccessFormat::kAce17, ""},
      {0x01000006, AccessFormat::kAce17, ""},
      {7, AccessFormat::kJet4, "unknown Access file version 7 (readable are 0 Jet 3, 1 Jet 4"},
      {0x0107, AccessFormat::kJet4, "unknown Access file version 7 "},
      {0xFF, AccessFormat::kJet4, "unknown Access file version 255 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // mdbgen writes only the versions it can; the others are patched in.
    const uint8_t low = c.version & 0xFF;
    mdbgen::Page page = mdbgen::DatabaseDefinitionPage(1033, low <= 6 ? c.version : 6);
    if (low > 6) page[0x14] = low, page[0x15] = (c.version >> 8) & 0xFF;
    const std::string error =
        ErrorOf([&] { EXPECT_EQ(DecodeFileHeader(page, 4096 * 8, "t.accdb").format, c.format); });
    if (*c.refusal == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_EQ(
          error.rfind(std::string("cannot open the Access database \"t.accdb\": ") + c.refusal, 0),
          0u)
          << error;
    }
  }
}

// The names that describe and the error messages print.
TEST(FileVersionTest, EveryFormatHasItsName) {
  const std::pair<AccessFormat, std::string_view> cases[] = {
      {AccessFormat::kJet3, "Jet 3"},   {AccessFormat::kJet4, "Jet 4"},
      {AccessFormat::kAce12, "ACE 12"}, {AccessFormat::kAce14, "ACE 14"},
      {AccessFormat::kAce15, "ACE 15"}, {AccessFormat::kAce16, "ACE 16"},
      {AccessFormat::kAce17, "ACE 17"},
  };
  for (const auto& [format, name] : cases) EXPECT_EQ(AccessFormatName(format), name);
}

TEST_F(FileProblemTest, UnreadableFileFails) {
  const fs::path path = Write("locked.mdb", std::vector<uint8_t>(4096 * 4, 0));
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  // Root reads any file, so the reading runs as "nobody" then; it may enter the folder.
  fs::permissions(dir_, fs::perms::others_exec, fs::perm_options::add);
  EXPECT_EQ(RunUnprivileged([&] {
              if (access(path.c_str(), R_OK) == 0) return std::string("the file is readable");
              return ErrorOf([&] { ReadFileHeader(path.string()); });
            }),
            "cannot open the Access database \"" + path.string() +
                "\": the file cannot be read (Permission denied)");
}

}  // namespace
}  // namespace ktvcat
