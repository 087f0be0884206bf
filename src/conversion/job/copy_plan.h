// The copy plan: the six tables of the catalogue as constant data, in the
// order they are copied (four lookup tables, then the song and hot-song
// tables). Each entry holds the statements the conversion runs, verbatim
// (SQLite keeps each create statement as the table's definition, so their
// bytes are the file's), together with the typed facts those statements
// spell: which source table is read, filtered and ordered how, which target
// table is filled, and the role of each column. Every part of the system
// takes what it needs from these facts; none reads the statements' text.
// copy_plan_test.cc ties the texts to the facts.

#ifndef KTVCAT_CONVERSION_JOB_COPY_PLAN_H_
#define KTVCAT_CONVERSION_JOB_COPY_PLAN_H_

#include <span>
#include <string_view>

namespace ktvcat {

// What a column means to the parts that read the catalogue by role.
enum class ColumnRole {
  kPlain,        // copied as it is
  kCode,         // the table's code: the key other tables refer to
  kName,         // the row's name, shown with its code
  kSinger,       // a song's singer: a code of the singer table
  kLanguage,     // a song's language: a code of the language table
  kSongType,     // a song's type: a code of the song-type table
  kInputDate,    // the date the song was entered
  kNewSongFlag,  // computed from the input date and the clock, not copied
};

// One column of a target table, in the order of its create statement.
struct PlanColumn {
  std::string_view target;  // as the create statement spells it
  std::string_view source;  // as the select spells it; empty when the column is not filled
  std::string_view insert;  // as the insert and failure messages spell it; empty as `source`
  ColumnRole role = ColumnRole::kPlain;
};

// One column the select orders by.
struct PlanOrder {
  std::string_view column;  // as the select spells it
  bool descending = false;
};

// Which table of the catalogue an entry fills.
enum class PlanTable { kLanguages, kSingers, kSingerTypes, kSongTypes, kSongs, kHotSongs };

// How an entry is copied: a lookup table row by row as read; a song table
// with the new-song flag computed per row and a pause after each row.
enum class TableKind { kLookup, kSong };

struct PlanEntry {
  PlanTable table;
  TableKind kind;
  std::string_view label;         // names the table in progress and failure messages
  std::string_view description;   // what the table holds, for people: "songs"
  std::string_view source_table;  // as the select spells it
  std::string_view target_table;  // as the create statement spells it
  std::string_view filter;        // pasted after " where "; empty for none
  std::span<const std::string_view> filter_columns;  // the columns the filter reads
  std::span<const PlanOrder> order;                  // empty for storage order
  std::span<const PlanColumn> columns;               // the target table's, in order
  // The columns a row's progress text is read by, joined by tabs; spelled as
  // failure messages name them.
  std::span<const std::string_view> progress_columns;

  // The statements, verbatim.
  std::string_view create_statement;
  std::string_view select;                   // run on the source
  std::string_view select_in_storage_order;  // `select` without its order
  std::string_view insert;                   // prepared on the target, one "?" per filled column

  // The table constraint that makes the code column unique, as the create
  // statement spells it as its last item ("UNIQUE(S_Code)"), where that
  // constraint is the table's only index, so that the copier may build it
  // after the rows (late_code_index.h): the song tables. Empty for the rest.
  std::string_view code_constraint = {};

  // The first column of `role`, or null.
  const PlanColumn* ColumnOf(ColumnRole role) const;
};

// The number of entries in the plan.
inline constexpr int kCopyPlanSize = 6;

// Every entry in the order of copying.
std::span<const PlanEntry> CopyPlan();

// The entry that fills `table`.
const PlanEntry& PlanEntryFor(PlanTable table);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_PLAN_H_
