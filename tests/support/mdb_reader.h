// What mdb-reader, an independent Access reader on Node.js, reads from a file
// (tests/interop/dump.mjs).

#ifndef KTVCAT_TESTS_SUPPORT_MDB_READER_H_
#define KTVCAT_TESTS_SUPPORT_MDB_READER_H_

#include <nlohmann/json.hpp>
#include <string>

namespace ktvcat::test_support {

// Why mdb-reader cannot run here (no node on PATH, tests/interop/node_modules
// absent), or empty when it can.
std::string MdbReaderUnavailableReason();

// The JSON that dump.mjs prints for `file` (optionally one table). Throws
// std::runtime_error when node fails.
nlohmann::json DumpWithMdbReader(const std::string& file, const std::string& table = "");

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_SUPPORT_MDB_READER_H_
