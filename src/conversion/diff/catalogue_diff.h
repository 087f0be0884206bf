// Compares two SQLite catalogues built by ktvcat: per table, the rows added,
// removed and changed by their code (S_Code for songs, SR_NUM for singers, the
// code of each lookup table), naming the changed columns; and the songs that
// entered or left the top of the hot-song list.
//
// A table whose code is a key (songs and the three keyed lookup tables) is
// read once on each side in storage order, both sides at once on two threads,
// into (code, fingerprint of the row, rowid) lists that are sorted by the
// code's hash and merged; only the rows whose fingerprints differ, and the added and removed
// ones, are read again, by rowid, to name them and the changed columns.
// The singers, whose code may repeat, are read on both sides in the order of
// their code and merged. Values compare as SQLite stores them (the integer 12
// and the text "12" differ).
// Both files must hold the tables exactly as ktvcat defines them.

#ifndef KTVCAT_CONVERSION_DIFF_CATALOGUE_DIFF_H_
#define KTVCAT_CONVERSION_DIFF_CATALOGUE_DIFF_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "conversion/job/conversion_progress.h"

namespace ktvcat {

// The hot list's length that a comparison looks at: the first rows of
// Ok_Song_Hot, the most played songs.
inline constexpr int kHotListLength = 100;

// The storage class of a value in a catalogue, as SQLite keeps it.
enum class StoredType { kInteger, kFloat, kText, kBlob, kNull };

// A value as SQLite stores it.
struct StoredValue {
  StoredType type = StoredType::kNull;
  std::string text;  // the value as SQLite writes it as text (empty for NULL)

  bool operator==(const StoredValue&) const = default;
};

struct ColumnChange {
  std::string column;
  StoredValue old_value;
  StoredValue new_value;
};

struct RowChange {
  std::string code;
  std::string name;                   // the new name of a changed row
  std::vector<ColumnChange> columns;  // empty for added and removed rows
};

struct TableDiff {
  std::string table;        // as the catalogue names it
  std::string description;  // what the table holds, for people: "songs", "singers", ...
  std::string key_column;   // the code
  std::string name_column;  // what names a row
  std::vector<RowChange> added;
  std::vector<RowChange> removed;
  std::vector<RowChange> changed;
  // After SetNewSongFlagApart: the rows whose new-song flag changed, each with
  // that one column change. The flag follows the clock of each conversion,
  // not the catalogue, so these do not make the tables differ.
  std::vector<RowChange> flag_changed;
  // Rows without a code cannot be matched: how many each side holds.
  int64_t old_without_code = 0;
  int64_t new_without_code = 0;

  bool Equal() const {
    return added.empty() && removed.empty() && changed.empty() &&
           old_without_code == new_without_code;
  }
};

struct HotListMove {
  std::string code;
  std::string name;
  int rank = 0;  // 1-based: in the new list for songs that entered, the old one for songs that left
};

struct CatalogueDiff {
  // Songs (Ok_Song), singers, languages, singer types, song types, in this order.
  std::vector<TableDiff> tables;
  std::vector<HotListMove> entered;  // in the new hot list's order
  std::vector<HotListMove> left;     // in the old hot list's order

  bool Equal() const;
};

// The column of the song tables that holds the new-song flag.
inline constexpr char kNewSongFlagColumn[] = "S_IFNEW";

// Takes every change of the new-song flag out of the tables' `changed` rows
// into `flag_changed`: a row whose only change is the flag leaves `changed`;
// a row with other changes too stays there without its flag change.
void SetNewSongFlagApart(CatalogueDiff* diff);

// The tables a comparison reads, in order, for progress displays.
std::vector<std::string> ComparedTables();

// Compares the catalogues at `old_path` and `new_path`. `counters` (may be
// null) follows the tables of ComparedTables(); `cancel` (may be null) is
// checked between rows. Throws ConversionError when a file cannot be read or
// is not a catalogue of ktvcat's shape (naming the file and what is missing);
// CancelledError when cancelled.
CatalogueDiff DiffCatalogues(const std::string& old_path, const std::string& new_path,
                             ConversionProgress* counters, const std::atomic<bool>* cancel);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_DIFF_CATALOGUE_DIFF_H_
