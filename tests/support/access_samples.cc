#include "access_samples.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace ktvcat::test_support {

namespace fs = std::filesystem;

// The samples' paths are the folder, "/" and the name (the ASCII names of
// the samples, on every system), so that tests may cut them at the last "/".
std::string AccessSample(std::string_view name) {
  const std::string path = std::string(KTVCAT_ACCESS_SAMPLES) + "/" + std::string(name);
  if (!fs::is_regular_file(path)) {
    throw std::runtime_error("the Access sample " + path +
                             " is missing (KTVCAT_ACCESS_SAMPLES names the folder)");
  }
  return path;
}

std::vector<std::string> AccessSampleFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(KTVCAT_ACCESS_SAMPLES, error)) {
    if (entry.path().extension() == ".mdb") {
      files.push_back(std::string(KTVCAT_ACCESS_SAMPLES) + "/" + entry.path().filename().string());
    }
  }
  if (files.empty()) {
    throw std::runtime_error(std::string("no Access samples in ") + KTVCAT_ACCESS_SAMPLES +
                             (error ? ": " + error.message() : std::string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace ktvcat::test_support
