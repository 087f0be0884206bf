// A saved report of `ktvcat check --json`, read back as the problems a
// keeper already knows of (check --baseline FILE).

#ifndef KTVCAT_CLI_CHECK_BASELINE_H_
#define KTVCAT_CLI_CHECK_BASELINE_H_

#include <string>
#include <vector>

#include "conversion/check/problem.h"

namespace ktvcat::cli {

// The problems of the report saved at `path` (the JSON that check --json
// prints; its strings as that JSON holds them, so bytes that were not UTF-8
// read as \xHH). Throws ConversionError naming the file and what is wrong
// when it cannot be read, is no JSON, or is not such a report (a kind this
// version does not know included).
std::vector<Problem> ReadCheckBaseline(const std::string& path);

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_CHECK_BASELINE_H_
