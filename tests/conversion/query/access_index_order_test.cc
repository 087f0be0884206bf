// Our text keys against the keys that Access itself wrote into the text
// indexes of the real sample databases (tests/data/access): every stored
// entry's key must be the key we build for one of the table's values, so
// that our order of those rows is the index's order.

#include <gtest/gtest.h>
#include <mdbtools.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "conversion/access/access_database.h"
#include "conversion/query/collation.h"
#include "support/access_samples.h"
#include "support/hex_bytes.h"

namespace ktvcat {
namespace {

using test_support::HexBytes;

struct MdbCloser {
  void operator()(MdbHandle* handle) const { mdb_close(handle); }
};
struct TableDefFreer {
  void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// An index of one Text column, as the table definition describes it.
struct TextIndex {
  std::string table;
  std::string name;
  std::string column;
  uint32_t first_page = 0;
};

std::vector<TextIndex> TextIndexes(const std::string& path) {
  std::unique_ptr<MdbHandle, MdbCloser> mdb(mdb_open(path.c_str(), MDB_NOFLAGS));
  if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE)) return {};
  std::vector<TextIndex> indexes;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
    std::unique_ptr<MdbTableDef, TableDefFreer> table(mdb_read_table(entry));
    if (!table) continue;
    mdb_read_columns(table.get());
    mdb_read_indices(table.get());
    for (unsigned j = 0; j < table->num_idxs; ++j) {
      auto* index = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, j));
      if (index->num_keys != 1 || index->first_pg == 0) continue;
      auto* column =
          static_cast<MdbColumn*>(g_ptr_array_index(table->columns, index->key_col_num[0] - 1));
      if (column->col_type != MDB_TEXT || index->key_col_order[0] != MDB_ASC) continue;
      indexes.push_back({table->name, index->name, column->name, index->first_pg});
    }
  }
  return indexes;
}

// The keys of the entries on a leaf index page, in stored order, without the
// flag byte and the row pointer; NULL entries are left out. Jet 4 and Jet 3
// differ in page size and in where the prefix count and the entry mask are.
std::vector<std::string> LeafKeys(const std::string& path, uint32_t page_number, bool jet3) {
  const size_t page_size = jet3 ? 2048 : 4096;
  const size_t prefix_offset = jet3 ? 0x14 : 0x18;
  const size_t mask_offset = jet3 ? 0x16 : 0x1B;
  const size_t mask_size = jet3 ? 226 : 453;
  std::ifstream in(path, std::ios::binary);
  std::string page(page_size, '\0');
  in.seekg(static_cast<std::streamoff>(page_number) * page_size);
  in.read(page.data(), static_cast<std::streamsize>(page_size));
  EXPECT_TRUE(in) << "page " << page_number;
  // A root page with few entries is the only leaf; deeper trees are not in the samples.
  EXPECT_EQ(page[0], 0x04) << "page " << page_number << " is not a leaf";

  const size_t prefix = static_cast<unsigned char>(page[prefix_offset]);
  const size_t entries_start = mask_offset + mask_size;
  std::vector<std::string> keys;
  std::string first_entry;
  size_t start = 0;
  for (size_t bit = 0; bit < mask_size * 8; ++bit) {
    if (!(static_cast<unsigned char>(page[mask_offset + bit / 8]) & (1u << (bit % 8)))) continue;
    std::string entry = page.substr(entries_start + start, bit - start);
    start = bit;
    if (first_entry.empty()) {
      first_entry = entry;
    } else {
      entry = first_entry.substr(0, prefix) + entry;
    }
    if (entry.size() < 5 || entry[0] == 0x00) continue;  // NULL: flag 00 and the pointer
    EXPECT_EQ(static_cast<unsigned char>(entry[0]), 0x7F) << "not an ascending value entry";
    keys.push_back(entry.substr(1, entry.size() - 5));
  }
  return keys;
}

TEST(AccessIndexOrderTest, BuildsTheKeysAccessStoredInTheSamplesTextIndexes) {
  size_t indexes_checked = 0;
  size_t entries_checked = 0;
  for (const std::string& path : test_support::AccessSampleFiles()) {
    const std::string file = path.substr(path.rfind('/') + 1);
    if (file.starts_with("password")) continue;  // needs its password, which no text index needs
    AccessDatabase database(path);
    const Collation collation(SortOrder{.lcid = database.sort_order_lcid(),
                                        .version = database.sort_order_version(),
                                        .jet3 = database.format() == AccessFormat::kJet3});
    ASSERT_TRUE(collation.exact()) << file << " sort order " << database.sort_order_lcid();
    for (const TextIndex& index : TextIndexes(path)) {
      SCOPED_TRACE(file + " " + index.table + "." + index.name);
      const std::vector<std::string> stored =
          LeafKeys(path, index.first_page, database.format() == AccessFormat::kJet3);
      EXPECT_TRUE(std::is_sorted(stored.begin(), stored.end()));

      auto table = database.OpenTable(index.table);
      int column = -1;
      for (size_t i = 0; i < table->columns().size(); ++i) {
        if (table->columns()[i].name == index.column) column = static_cast<int>(i);
      }
      ASSERT_GE(column, 0) << index.column;
      std::vector<std::string> ours;
      std::vector<Value> values;
      while (table->ReadRow(std::span(&column, 1), &values)) {
        if (values[0].is_null) continue;
        std::string key;
        collation.AppendSortKey(values[0].bytes, &key, Collation::kMemoSortUnits);
        ours.push_back(key);
      }
      // Access's entry holds the key and then the row pointer; ours the key alone.
      std::vector<std::string> stored_sorted = stored;
      std::sort(ours.begin(), ours.end());
      std::sort(stored_sorted.begin(), stored_sorted.end());
      ASSERT_EQ(ours.size(), stored_sorted.size());
      for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(HexBytes(ours[i]), HexBytes(stored_sorted[i]));
      }
      ++indexes_checked;
      entries_checked += stored.size();
    }
  }
  // The samples hold 12 text indexes, 9 of them with values.
  EXPECT_GE(indexes_checked, 12u);
  EXPECT_GE(entries_checked, 13u);
}

}  // namespace
}  // namespace ktvcat
