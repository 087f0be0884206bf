// Counts the entries of a table's index: an independent count of its rows,
// since Access updates every index of a table with each row it writes.
//
// An index is a tree of pages (jet_format.h): nodes, whose entries point to
// the pages below, and leaves, one entry per row, chained level by level
// from the first leaf to the last through their next-page fields. The count
// follows the first entry of each node down to the first leaf, then the
// chain and the tail leaf (which Access appends to before the tree knows
// it), and counts the entries that each leaf's bitmap marks.

#ifndef KTVCAT_CONVERSION_ACCESS_INDEX_ENTRY_COUNT_H_
#define KTVCAT_CONVERSION_ACCESS_INDEX_ENTRY_COUNT_H_

#include <cstdint>
#include <optional>

#include "conversion/access/file_header.h"
#include "conversion/access/page_file.h"

namespace ktvcat {

// The number of entries of the index whose tree starts at `first_page`, or
// nullopt when its pages do not form such a tree (a page of another kind, a
// page beyond the file, a chain that loops): the index then confirms nothing.
std::optional<int64_t> CountIndexEntries(const PageFile& file, const FileHeader& header,
                                         uint32_t first_page);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_INDEX_ENTRY_COUNT_H_
