// libFuzzer target: arbitrary bytes opened as an Access database, every user
// table selected and every value rendered.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "entry_points.h"

namespace {

// One scratch file per fuzzing process (-fork and -jobs run several). Declared
// before its remover, so that it is destroyed after it.
std::string scratch_path;

struct ScratchRemover {
  ~ScratchRemover() {
    if (scratch_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(scratch_path, ignored);
  }
} scratch_remover;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_path = (std::filesystem::temp_directory_path() /
                  ("ktvcat-fuzz-access-" + std::to_string(getpid()) + ".mdb"))
                     .string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktvcat::fuzz::ReadWholeDatabase({data, size}, scratch_path);
  return 0;
}
