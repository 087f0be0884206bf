/*
 * Gets a second reading of a database file by running a Node script through the shell and parsing
 * the JSON it prints. A caller can first ask for the reason why that cannot work here, which is
 * empty when node and the mdb-reader package are found. The sample files come as a sorted list.
 */
#include "mdb_reader_dump.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace ktvcat::testing {
namespace {

// Inside single quotes the shell takes all but a quote literally, so a quote closes the string,
// adds an escaped one and reopens it: it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string InteropDir() { return std::string(KTVCAT_SOURCE_DIR) + "/tests/interop"; }

}  // namespace

std::string MdbReaderUnavailableReason() {
  if (std::system("command -v node >/dev/null 2>&1") != 0) return "node is not on PATH";
  if (!std::filesystem::is_directory(InteropDir() + "/node_modules/mdb-reader")) {
    return "tests/interop/node_modules is absent (run scripts/install-deps --test)";
  }
  return {};
}

nlohmann::json DumpWithMdbReader(const std::string& file, const std::string& table) {
  std::string command = "node " + Quote(InteropDir() + "/dump.mjs") + " " + Quote(file);
  if (!table.empty()) command += " " + Quote(table);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  const int status = pclose(pipe);
  // The output is parsed only after a normal exit with status 0.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("mdb-reader failed on " + file);
  }
  return nlohmann::json::parse(text);
}

std::vector<std::string> AccessSampleFiles() {
  std::vector<std::string> files;
  std::error_code error;
  // With the error code, a missing directory gives an empty list and no exception.
  for (const auto& entry : std::filesystem::directory_iterator(KTVCAT_ACCESS_SAMPLES, error)) {
    if (entry.path().extension() == ".mdb") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace ktvcat::testing
