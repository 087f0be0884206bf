// What mdb-reader, an independent Access reader on Node.js, reads from a file
// (tests/interop/dump.mjs), and the real Access files the reading tests use.

#ifndef KTVCAT_TESTS_CLI_MDB_READER_DUMP_H_
#define KTVCAT_TESTS_CLI_MDB_READER_DUMP_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace ktvcat::testing {

// Why mdb-reader cannot run here (no node on PATH, tests/interop/node_modules
// absent), or empty when it can.
std::string MdbReaderUnavailableReason();

// The JSON that dump.mjs prints for `file` (optionally one table). Throws
// std::runtime_error when node fails.
nlohmann::json DumpWithMdbReader(const std::string& file, const std::string& table = "");

// The .mdb files of KTVCAT_ACCESS_SAMPLES, sorted; empty when the folder is absent.
std::vector<std::string> AccessSampleFiles();

}  // namespace ktvcat::testing

#endif  // KTVCAT_TESTS_CLI_MDB_READER_DUMP_H_
