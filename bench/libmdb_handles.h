// Owning handles of libmdb for the benchmark programs that read a source with
// libmdb directly.

#ifndef KTVCAT_BENCH_LIBMDB_HANDLES_H_
#define KTVCAT_BENCH_LIBMDB_HANDLES_H_

// glib first: mdbtools.h includes it inside extern "C", which C++ glib rejects.
#include <glib.h>
#include <mdbtools.h>

#include <memory>

namespace ktvcat_bench {

struct MdbCloser {
  void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
struct TableDefFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

using MdbPtr = std::unique_ptr<MdbHandle, MdbCloser>;
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefFreer>;

}  // namespace ktvcat_bench

#endif  // KTVCAT_BENCH_LIBMDB_HANDLES_H_
