// The copy plan: the six tables of the catalogue as constant data. Four lookup
// tables copied by CopyTable, then the song and hot-song tables copied by
// CopySongTable, always in this order. The texts are used exactly as they
// stand: SQLite keeps each create statement verbatim as the table's definition.

#ifndef KTVCAT_CONVERSION_JOB_COPY_PLAN_H_
#define KTVCAT_CONVERSION_JOB_COPY_PLAN_H_

#include <span>
#include <string_view>

namespace ktvcat {

// One lookup table: created on the target, filled from the source table of
// the same name.
struct LookupTableEntry {
  std::string_view create_statement;
  std::string_view table_name;                // source table of the select and target of the insert
  std::span<const std::string_view> columns;  // at least two; the second names the row
  std::span<const std::string_view> order_by;  // each pasted unchanged; may be empty
  std::string_view filter;                     // pasted after " where "; may be empty
  std::string_view target_table;               // the table as the create statement names it
};

// One song table: columns discovered from the freshly created target table,
// the last one (S_IFNEW) computed from the song's input date.
struct SongTableEntry {
  std::string_view create_statement;
  std::string_view column_discovery_query;  // run on the target
  std::string_view insert_prefix;
  std::string_view source_query;
  std::string_view table_label;   // names the table in progress and error messages
  std::string_view target_table;  // the table as the create statement names it
};

// Plan entries 1 to 4, in order.
std::span<const LookupTableEntry> LookupTables();
// Plan entries 5 and 6, in order.
std::span<const SongTableEntry> SongTables();

// The number of entries in the plan (checked against the plan's data where it
// is defined).
inline constexpr int kCopyPlanSize = 6;

// Calls `visit(entry)` for every entry in the plan's order: each
// LookupTableEntry, then each SongTableEntry.
template <typename Visitor>
void ForEachPlanEntry(Visitor&& visit) {
  for (const LookupTableEntry& entry : LookupTables()) visit(entry);
  for (const SongTableEntry& entry : SongTables()) visit(entry);
}

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_PLAN_H_
