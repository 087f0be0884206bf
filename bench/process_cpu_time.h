// The CPU time of this process, for the benchmark programs that time a part
// of their own run.

#ifndef KTVCAT_BENCH_PROCESS_CPU_TIME_H_
#define KTVCAT_BENCH_PROCESS_CPU_TIME_H_

#include <sys/resource.h>

namespace ktvcat_bench {

// User plus system seconds of every thread of this process so far.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace ktvcat_bench

#endif  // KTVCAT_BENCH_PROCESS_CPU_TIME_H_
