#include "libmdb_table.h"

#include <mdbtools.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace mdbgen_test {
namespace {

// libmdb renders every bound Text, Date/Time and Memo value into a buffer
// of the bind size that it allocates and frees for that one value. The bind
// size therefore fits the table: a Memo value may be long, so a table with a
// Memo column gets a megabyte; any other value fits in a few kilobytes. (A
// megabyte for every value of a 20 000-row table is gigabytes of allocation,
// each one a mmap under AddressSanitizer.)
constexpr size_t kMemoBindSize = 1 << 20;
constexpr size_t kMinimumBindSize = 256;  // dates, numbers and GUIDs as text
constexpr int kRowOffsetMask = 0x1fff;

size_t BindSizeFor(const MdbTableDef& table) {
  size_t size = kMinimumBindSize;
  for (unsigned i = 0; i < table.num_cols; ++i) {
    const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table.columns, i));
    if (col->col_type == MDB_MEMO) return kMemoBindSize;
    // A Text column of `col_size` bytes holds at most that many characters,
    // each at most three bytes of UTF-8.
    if (col->col_type == MDB_TEXT)
      size = std::max(size, 3 * static_cast<size_t>(col->col_size) + 1);
  }
  return size;
}

struct HandleCloser {
  void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct TableFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;

Handle Open(const std::string& path) {
  Handle mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!mdb) throw std::runtime_error("libmdb cannot open " + path);
  return mdb;
}

}  // namespace

LibmdbTable ReadWithLibmdb(const std::string& path, const std::string& name) {
  Handle mdb = Open(path);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) throw std::runtime_error("no catalogue in " + path);
  std::unique_ptr<MdbTableDef, TableFreer> table(
      mdb_read_table_by_name(mdb.get(), const_cast<gchar*>(name.c_str()), MDB_TABLE));
  if (!table) throw std::runtime_error("libmdb finds no table " + name + " in " + path);
  mdb_read_columns(table.get());
  const size_t bind_size = BindSizeFor(*table);
  mdb_set_bind_size(mdb.get(), bind_size);
  // An OLE column's buffer also receives whole long-value rows, up to a page.
  const size_t buffer_size = std::max<size_t>(bind_size, mdb->fmt->pg_size);
  LibmdbTable out;
  out.definition_page = table->entry->table_pg;
  out.declared_rows = table->num_rows;
  if (table->map_sz > 0) out.usage_map_type = table->usage_map[0];
  const unsigned n = table->num_cols;
  std::vector<std::unique_ptr<char[]>> buffers;
  for (unsigned i = 0; i < n; ++i) {
    auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
    out.columns.push_back({col->name, col->col_type, col->col_size, col->col_prec, col->col_scale});
    buffers.push_back(std::make_unique<char[]>(buffer_size));
    mdb_bind_column(table.get(), static_cast<int>(i + 1), buffers.back().get(), nullptr);
  }
  std::vector<MdbField> fields(n);
  mdb_rewind_table(table.get());
  while (mdb_fetch_row(table.get())) {
    int row_start = 0;
    size_t row_size = 0;
    mdb_find_row(mdb.get(), static_cast<int>(table->cur_row) - 1, &row_start, &row_size);
    // The offset entry's top bits are flags (0x8000 on the bytes of a moved row).
    mdb_crack_row(table.get(), row_start & kRowOffsetMask, row_size, fields.data());
    std::vector<LibmdbCell> row(n);
    for (unsigned i = 0; i < n; ++i) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
      LibmdbCell& cell = row[i];
      cell.is_null = col->col_type == MDB_BOOL ? false : fields[i].is_null != 0;
      cell.text = buffers[i].get();
      if (cell.is_null) continue;
      const char* at = reinterpret_cast<const char*>(mdb->pg_buf) + fields[i].start;
      if (col->col_type == MDB_OLE) {
        std::memcpy(buffers[i].get(), at, 12);
        size_t size = 0;
        void* data = mdb_ole_read_full(mdb.get(), col, &size);
        if (data) cell.bytes.assign(static_cast<const char*>(data), size);
        free(data);
      } else if (col->col_type != MDB_MEMO) {
        cell.bytes.assign(at, static_cast<size_t>(fields[i].siz));
      }
    }
    out.rows.push_back(std::move(row));
  }
  return out;
}

std::vector<LibmdbIndex> ReadIndexesWithLibmdb(const std::string& path, const std::string& name) {
  Handle mdb = Open(path);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) throw std::runtime_error("no catalogue in " + path);
  std::unique_ptr<MdbTableDef, TableFreer> table(
      mdb_read_table_by_name(mdb.get(), const_cast<gchar*>(name.c_str()), MDB_TABLE));
  if (!table) throw std::runtime_error("libmdb finds no table " + name + " in " + path);
  mdb_read_columns(table.get());
  // libmdb 1.0.0's mdb_read_indices returns NULL also when it read them.
  mdb_read_indices(table.get());
  if (!table->indices) throw std::runtime_error("libmdb reads no indexes of " + name);
  std::vector<LibmdbIndex> out;
  for (unsigned i = 0; i < table->num_idxs; ++i) {
    auto* index = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
    LibmdbIndex read;
    read.name = index->name;
    read.type = index->index_type;
    read.flags = index->flags;
    read.root_page = index->first_pg;
    for (unsigned k = 0; k < index->num_keys; ++k) {
      const auto* col = static_cast<const MdbColumn*>(
          g_ptr_array_index(table->columns, index->key_col_num[k] - 1));
      read.columns.emplace_back(col->name);
    }
    auto chain = std::make_unique<MdbIndexChain>();
    guint32 page = 0;
    guint16 row = 0;
    // A bound far above any test's row count keeps a looping walk finite.
    while (read.entries.size() < 1'000'000 &&
           mdb_index_find_next(mdb.get(), index, chain.get(), &page, &row)) {
      read.entries.push_back(page << 8 | row);
    }
    out.push_back(std::move(read));
  }
  return out;
}

std::vector<std::string> LibmdbUserTables(const std::string& path) {
  Handle mdb = Open(path);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) throw std::runtime_error("no catalogue in " + path);
  std::vector<std::string> names;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (mdb_is_user_table(entry)) names.emplace_back(entry->object_name);
  }
  return names;
}

LibmdbHeader ReadHeaderWithLibmdb(const std::string& path) {
  Handle mdb = Open(path);
  return {static_cast<int>(mdb->f->jet_version), mdb->f->lang_id, mdb->f->code_page,
          static_cast<long>(mdb->f->db_key)};
}

}  // namespace mdbgen_test
