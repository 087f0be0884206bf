#include "conversion/access/catalogue_property_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include "conversion/access/file_header.h"
#include "conversion/access/jet_format.h"
#include "conversion/access/property_block_check.h"
#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

// Far more than any property block Access writes (a few kilobytes per table).
constexpr size_t kMaxBlockBytes = 16u << 20;

struct TableDefFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
struct MallocFreer {
  void operator()(void* p) const { std::free(p); }
};

class Replay {
 public:
  Replay(MdbHandle* mdb, const std::string& path) : mdb_(mdb), path_(path) {}

  void Run(int object_type) {
    MdbCatalogEntry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.mdb = mdb_;
    entry.object_type = MDB_TABLE;
    entry.table_pg = jet::kCataloguePage;
    std::snprintf(entry.object_name, sizeof entry.object_name, "MSysObjects");
    // Buffers first: the table definition, which points to them, goes first.
    std::vector<char> name(mdb_->bind_size), type(mdb_->bind_size), props(mdb_->bind_size);
    int props_size = 0;
    std::unique_ptr<MdbTableDef, TableDefFreer> table(mdb_read_table(&entry));
    // Where libmdb cannot read the catalogue's definition or columns,
    // mdb_read_catalog fails before it parses a property.
    if (!table || !mdb_read_columns(table.get())) return;
    const int name_column = Bind(table.get(), "Name", name.data(), nullptr);
    const int type_column = Bind(table.get(), "Type", type.data(), nullptr);
    const int props_column = Bind(table.get(), "LvProp", props.data(), &props_size);
    if (Column(table.get(), "Id") == nullptr || Column(table.get(), "Flags") == nullptr ||
        name_column < 0 || type_column < 0 || props_column < 0) {
      return;
    }
    for (const char* bound : {"Id", "Name", "Type", "Flags"}) {
      // libmdb converts a bound memo by following its chain, which need not end.
      if (Column(table.get(), bound)->col_type == MDB_MEMO) {
        FailCatalogue(std::string("its column \"") + bound + "\" is described as a memo");
      }
    }
    MdbColumn* lv_prop = Column(table.get(), "LvProp");
    if (lv_prop->col_type != MDB_OLE) {
      FailCatalogue("its column \"LvProp\" is not described as an OLE Object");
    }
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
      if (std::atoi(type.data()) != object_type || props_size == 0) continue;
      name.back() = '\0';
      CheckEntry(lv_prop, reinterpret_cast<const uint8_t*>(props.data()), name.data());
    }
  }

 private:
  // The column libmdb binds by this name: the first, ignoring ASCII case.
  static MdbColumn* Column(MdbTableDef* table, const char* name) {
    for (unsigned i = 0; i < table->num_cols; ++i) {
      auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
      if (g_ascii_strcasecmp(column->name, name) == 0) return column;
    }
    return nullptr;
  }
  static int Bind(MdbTableDef* table, const char* name, char* buffer, int* size) {
    return mdb_bind_column_by_name(table, const_cast<gchar*>(name), buffer, size);
  }

  [[noreturn]] void FailCatalogue(const std::string& why) const {
    throw ConversionError(
        OpenErrorPrefix(path_) + "its catalogue is damaged: " + why + " (the file is damaged)",
        ErrorKind::kSourceFileDamaged);
  }
  [[noreturn]] void FailEntry(const char* entry, const std::string& why) const {
    throw ConversionError(OpenErrorPrefix(path_) + "the properties of table \"" + entry +
                              "\" are damaged: " + why + " (the file is damaged)",
                          ErrorKind::kSourceFileDamaged);
  }

  // `header` is the value's 12-byte field header, as libmdb binds it.
  void CheckEntry(MdbColumn* column, const uint8_t* header, const char* entry) {
    const uint32_t word = Le32(header);
    if ((word & (jet::kLongValueInline | jet::kLongValueSingleRow)) == 0) {
      if ((word & jet::kLongValueUnknownFlags) != 0) {
        FailEntry(entry, "its long-value header has unknown flags");
      }
      WalkChain(Le32(header + jet::kLongValuePointerOffset), entry);
    }
    size_t size = 0;
    const std::unique_ptr<void, MallocFreer> block(mdb_ole_read_full(mdb_, column, &size));
    if (!block) return;  // libmdb parses nothing either.
    const std::string problem = CheckPropertyBlock(
        std::span<const uint8_t>(static_cast<const uint8_t*>(block.get()), size));
    if (!problem.empty()) FailEntry(entry, problem);
  }

  // Follows the chain of rows from `pg_row` as mdb_ole_read_full does, with
  // libmdb's own row lookup: to a next pointer of 0, a row it cannot find or
  // one shorter than its pointer.
  void WalkChain(uint32_t pg_row, const char* entry) {
    std::unordered_set<uint32_t> seen;
    size_t total = 0;
    while (pg_row != 0) {
      if (!seen.insert(pg_row).second) {
        FailEntry(entry, "its long-value chain comes back to row " +
                             std::to_string(jet::PointerRow(pg_row)) + " of page " +
                             std::to_string(jet::PointerPage(pg_row)));
      }
      void* buffer = nullptr;
      int start = 0;
      size_t length = 0;
      if (mdb_find_pg_row(mdb_, static_cast<int>(pg_row), &buffer, &start, &length) != 0 ||
          length < jet::kRowPointerSize) {
        return;
      }
      total += length - jet::kRowPointerSize;
      if (total > kMaxBlockBytes) {
        FailEntry(entry,
                  "its long-value chain runs past " + std::to_string(kMaxBlockBytes) + " bytes");
      }
      pg_row = Le32(static_cast<const uint8_t*>(buffer) + start);
    }
  }

  MdbHandle* mdb_;
  const std::string& path_;
};

}  // namespace

void CheckCataloguePropertiesAsLibmdbReads(MdbHandle* mdb, int object_type,
                                           const std::string& path) {
  Replay(mdb, path).Run(object_type);
}

}  // namespace ktvcat
