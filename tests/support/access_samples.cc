#include "access_samples.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace ktvcat::test_support {

namespace fs = std::filesystem;

std::string AccessSample(std::string_view name) {
  const fs::path path = fs::path(KTVCAT_ACCESS_SAMPLES) / name;
  if (!fs::is_regular_file(path)) {
    throw std::runtime_error("the Access sample " + path.string() +
                             " is missing (KTVCAT_ACCESS_SAMPLES names the folder)");
  }
  return path.string();
}

std::vector<std::string> AccessSampleFiles() {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(KTVCAT_ACCESS_SAMPLES, error)) {
    if (entry.path().extension() == ".mdb") files.push_back(entry.path().string());
  }
  if (files.empty()) {
    throw std::runtime_error(std::string("no Access samples in ") + KTVCAT_ACCESS_SAMPLES +
                             (error ? ": " + error.message() : std::string()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace ktvcat::test_support
