// libFuzzer target: arbitrary bytes opened as an Access database, every user
// table selected and every value rendered.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "entry_points.h"

namespace {

// One scratch file per fuzzing process (-fork and -jobs run several).
const std::string& ScratchPath() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("ktvcat-fuzz-access-" + std::to_string(getpid()) + ".mdb"))
                                      .string();
  return path;
}

struct ScratchRemover {
  ~ScratchRemover() {
    std::error_code ignored;
    std::filesystem::remove(ScratchPath(), ignored);
  }
} scratch_remover;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ktvcat::fuzz::ReadWholeDatabase({data, size}, ScratchPath());
  return 0;
}
