// The English names of the sort orders (Windows LCIDs) that ICU knows, as
// ICU names their locales (generated from ICU by
// tools/unicode_tables/generate_cli_tables into sort_order_names.cc, so that
// `inspect` names them alike with or without ICU).

#ifndef KTVCAT_CLI_SORT_ORDER_NAMES_H_
#define KTVCAT_CLI_SORT_ORDER_NAMES_H_

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ktvcat::cli {

struct SortOrderNameEntry {
  uint32_t lcid;
  const char* name;  // UTF-8
};

// In ascending order of LCID: the LCIDs whose name is not their primary
// language's (LCID & 0x3FF) name. An LCID above 0x3FF that is not listed
// has its primary language's name; one that is neither listed nor has a
// listed primary language is not known.
extern const SortOrderNameEntry kSortOrderNames[];
extern const size_t kSortOrderNameCount;

}  // namespace ktvcat::cli

#endif  // KTVCAT_CLI_SORT_ORDER_NAMES_H_
