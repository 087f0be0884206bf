// libFuzzer target: arbitrary text parsed as a select statement and, when it
// parses, run on a small fixed table with every value rendered.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "entry_points.h"

namespace {

std::string fixture_path;

struct FixtureRemover {
  ~FixtureRemover() {
    if (fixture_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(fixture_path, ignored);
  }
} fixture_remover;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fixture_path = (std::filesystem::temp_directory_path() /
                  ("ktvcat-fuzz-select-" + std::to_string(getpid()) + ".mdb"))
                     .string();
  ktvcat::fuzz::WriteSelectFixture(fixture_path);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktvcat::fuzz::RunSelect(std::string_view(reinterpret_cast<const char*>(data), size),
                          fixture_path);
  return 0;
}
