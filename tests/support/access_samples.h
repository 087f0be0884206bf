// The real Access databases the reading tests use: files saved by Access
// itself, kept in tests/data/access (the KTVCAT_ACCESS_SAMPLES folder).

#ifndef KTVCAT_TESTS_SUPPORT_ACCESS_SAMPLES_H_
#define KTVCAT_TESTS_SUPPORT_ACCESS_SAMPLES_H_

#include <string>
#include <string_view>
#include <vector>

namespace ktvcat::test_support {

// The path of the sample `name` (e.g. "testV2000.mdb"). Throws
// std::runtime_error naming the folder when the file is not there.
std::string AccessSample(std::string_view name);

// The paths of every .mdb sample, sorted. Throws std::runtime_error when the
// folder holds none.
std::vector<std::string> AccessSampleFiles();

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_SUPPORT_ACCESS_SAMPLES_H_
