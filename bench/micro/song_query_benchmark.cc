// Benchmarks of the source side of the song copy on a generated catalogue:
// a plain scan of ok_song, the scan with the s_ifused filter, and the two
// ordered selects of the song tables, each reading every column as text as
// the copier does. Their differences show what the filter and each order cost.
//
// The catalogue is $KTVCAT_BENCH_MDB, else the 100 000-song catalogue that
// bench/run caches in the build folder; without it the benchmarks are skipped.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "conversion/base/error.h"
#include "conversion/query/cursor.h"
#include "conversion/query/source_database.h"

namespace ktvcat {
namespace {

constexpr char kColumns[] =
    "select  S_Code,S_NAME,sr_num,sr_num2,s_singer1,s_singer2,L_code,st_code,s_wordcount,"
    "s_inputcode,s_copydest,s_count,s_inputdate,s_ifnew from ok_song";

std::string CataloguePath() {
  const char* path = std::getenv("KTVCAT_BENCH_MDB");
  return path != nullptr ? path : KTVCAT_BENCH_DIR "/catalogue-100000.mdb";
}

void RunQuery(benchmark::State& state, const std::string& sql) {
  const std::string path = CataloguePath();
  if (!std::filesystem::exists(path)) {
    state.SkipWithError(
        ("no catalogue at " + path + "; run bench/run or set KTVCAT_BENCH_MDB").c_str());
    return;
  }
  int64_t rows = 0;
  try {
    SourceDatabase source(path);
    source.database();  // open the file outside the timing
    for (auto _ : state) {
      std::unique_ptr<Cursor> cursor = source.ExecuteWithRows(sql);
      const int columns = cursor->ColumnCount();
      while (cursor->Next()) {
        ++rows;
        for (int k = 0; k < columns; ++k) benchmark::DoNotOptimize(cursor->ColumnText(k).data());
        benchmark::DoNotOptimize(cursor->ColumnDateTimeByName("s_inputdate"));
      }
    }
  } catch (const ConversionError& error) {
    state.SkipWithError(error.what());
    return;
  }
  state.SetItemsProcessed(rows);
}

void BM_ScanSongs(benchmark::State& state) { RunQuery(state, kColumns); }
BENCHMARK(BM_ScanSongs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FilterSongs(benchmark::State& state) {
  RunQuery(state, std::string(kColumns) + " where s_ifused=1");
}
BENCHMARK(BM_FilterSongs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SongTableOrder(benchmark::State& state) {
  RunQuery(state, std::string(kColumns) +
                      " where s_ifused=1 order by S_WordCount,S_Name,S_Singer1 ,s_inputcode");
}
BENCHMARK(BM_SongTableOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HotSongTableOrder(benchmark::State& state) {
  RunQuery(state, std::string(kColumns) + " where s_ifused=1 order by S_COUNT desc");
}
BENCHMARK(BM_HotSongTableOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ktvcat
