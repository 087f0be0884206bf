/*
 * Runs the Node.js script dump.mjs as a child process and parses the JSON it prints; a separate
 * check tells beforehand whether this machine can run it.
 */
#include "mdb_reader.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "process_runner.h"

namespace ktvcat::test_support {
namespace {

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
  ProcessOptions options{.argv = {"/usr/bin/env", "node", InteropDir() + "/dump.mjs", file}};
  // An empty name is left out altogether, so the script never gets an empty argument.
  if (!table.empty()) options.argv.push_back(table);
  options.timeout = std::chrono::minutes(2);  // a guard against a hang only
  const ProcessResult run = RunProcess(options);
  if (!run.exited || run.exit_status != 0) {
    throw std::runtime_error("mdb-reader failed on " + file + ": " + run.err);
  }
  // Output that is not JSON throws nlohmann's parse error, not std::runtime_error.
  return nlohmann::json::parse(run.out);
}

}  // namespace ktvcat::test_support
