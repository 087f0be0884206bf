// Damage in what libmdb parses while it opens a file (the catalogue's
// property blocks and their long-value chains, the catalogue's own column
// descriptions), made at test time in copies of the real samples: every
// command ends within seconds, with exit status 1 (diff: 2) and a message
// that names the file and, where known, the table, also under a memory limit.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "access_samples.h"
#include "conversion/access/page_damage.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::AccessSample;
using test_support::KtvcatPath;
using test_support::LoadBytes;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::RunProcess;
using test_support::SaveBytes;
using test_support::ScratchFolder;

struct Damage {
  const char* name;
  const char* sample;
  size_t offset;
  uint32_t value;
  size_t width;         // bytes written at `offset`, little-endian
  const char* message;  // after the file's name
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Offsets in the samples: testV1997.mdb keeps the properties of "Table2" in
// a chain of five long-value rows on pages 45-49 (2 KiB pages), whose last
// row's next pointer is at 100 706, and the field that points to the chain at
// page 18, byte 862; delTestV2000.mdb keeps those of "Table" in row 7 of page
// 16, whose offset is at 65 564, and describes the catalogue's columns on
// page 2 (the type byte of "LvProp" at 8 529, of "Type" at 8 679).
const Damage kDamages[] = {
    // The chain goes on into page 1: a chunk of length 0, which libmdb reads forever.
    {"ChainOnIntoAnotherPage", "testV1997.mdb", 100707, 1, 1,
     "the properties of table \"Table2\" are damaged: a property chunk has length 0"},
    // The row ends a byte later than its value: libmdb reads a chunk header past the block.
    {"RowOneByteLonger", "delTestV2000.mdb", 65564, 0xcf22, 2,
     "the properties of table \"Table\" are damaged: a property chunk header is cut short"},
    {"ChainComesBackToItsFirstRow", "testV1997.mdb", 100706, 0x2d00, 4,
     "the properties of table \"Table2\" are damaged: its long-value chain comes back to row 0 "
     "of page 45"},
    // libmdb would follow the chain of the row it read before.
    {"UnknownLongValueFlag", "testV1997.mdb", 18 * 2048 + 862 + 3, 0x10, 1,
     "the properties of table \"Table2\" are damaged: its long-value header has unknown flags"},
    {"PropertiesNoOleObject", "delTestV2000.mdb", 8529, 0x0c, 1,
     "its catalogue is damaged: its column \"LvProp\" is not described as an OLE Object"},
    {"CatalogueTypeAMemo", "delTestV2000.mdb", 8679, 0x0c, 1,
     "its catalogue is damaged: its column \"Type\" is described as a memo"},
};

class DamagedCatalogueTest : public ::testing::TestWithParam<Damage> {
 protected:
  void SetUp() override {
    const Damage& damage = GetParam();
    std::vector<uint8_t> bytes = LoadBytes(AccessSample(damage.sample));
    for (size_t i = 0; i < damage.width; ++i) {
      bytes.at(damage.offset + i) = static_cast<uint8_t>(damage.value >> (8 * i));
    }
    source_ = folder_.File("damaged.mdb");
    SaveBytes(source_, bytes);
    intact_ = AccessSample(damage.sample);
  }

  // The message every command must give, after its own prefix.
  std::string Expected() const {
    return "cannot open the Access database \"" + source_ + "\": " + GetParam().message +
           " (the file is damaged)";
  }

  ScratchFolder folder_{"damaged-catalogue"};
  std::string source_;
  std::string intact_;
};

// An address-space limit far above what these small files need, low enough
// that growing memory inside libmdb would meet it within seconds.
std::optional<unsigned long> MemoryLimit() {
#if defined(__SANITIZE_ADDRESS__)
  return std::nullopt;  // The address sanitizer needs an unlimited address space.
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return std::nullopt;
#else
  return 1ul << 30;
#endif
#else
  return 1ul << 30;
#endif
}

TEST_P(DamagedCatalogueTest, EveryCommandEndsAtOnceNamingTheDamage) {
  const std::vector<std::vector<std::string>> commands = {
      {"inspect", source_},       {"export", source_, "Table1"},
      {"check", source_},         {"convert", source_, folder_.File("out.db")},
      {"diff", source_, intact_},
  };
  for (const auto& command : commands) {
    ProcessOptions options{.argv = {KtvcatPath()}};
    options.argv.insert(options.argv.end(), command.begin(), command.end());
    options.address_space_limit = MemoryLimit();
    options.timeout = std::chrono::seconds(20);
    const ProcessResult run = RunProcess(options);
    SCOPED_TRACE(command.front() + ": " + run.err + run.out);
    EXPECT_FALSE(run.timed_out);
    EXPECT_LT(run.elapsed, std::chrono::seconds(10));
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_status, command.front() == "diff" ? 2 : 1);
    // check writes its report, with the message, to stdout.
    EXPECT_NE((run.err + run.out).find(Expected()), std::string::npos);
    EXPECT_EQ(run.err.find("out of memory"), std::string::npos);
  }
}

// The window, started on the damaged file and told to run at once, ends the
// run as failed (its message box holds the message) within seconds.
TEST_P(DamagedCatalogueTest, TheWindowEndsItsRunAtOnce) {
  const std::string window = std::string(KTVCAT_BIN_DIR) + "/ktvcat-gui";
  if (!std::filesystem::exists(window)) GTEST_SKIP() << "built without the window";
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("KTVCAT_GUI_AUTOSTART_MS", "0", 1);
  ::setenv("KTVCAT_GUI_QUIT_AFTER_RUN", "1", 1);
  ProcessOptions options{.argv = {window, folder_.File("out.db"), source_}};
  options.address_space_limit = MemoryLimit();
  options.timeout = std::chrono::seconds(30);
  const ProcessResult run = RunProcess(options);
  SCOPED_TRACE(run.err);
  EXPECT_FALSE(run.timed_out);
  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_FALSE(std::filesystem::exists(folder_.File("out.db")));
}

INSTANTIATE_TEST_SUITE_P(Samples, DamagedCatalogueTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ktvcat
