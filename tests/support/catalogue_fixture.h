// A small, clean source catalogue for the check and diff tests, and helpers to
// plant faults in it: every song's singer, language and song type exists, no
// code repeats, every date lies in the past of kFixtureNow.

#ifndef KTVCAT_TESTS_SUPPORT_CATALOGUE_FIXTURE_H_
#define KTVCAT_TESTS_SUPPORT_CATALOGUE_FIXTURE_H_

#include <algorithm>
#include <stdexcept>
#include <string>

#include "conversion/base/ascii.h"
#include "conversion/base/ole_date.h"
#include "mdbgen/mdb_writer.h"

namespace ktvcat::test_support {

// "Now" of every check and conversion here.
inline double FixtureNow() { return OleDateFromCivil({2026, 12, 15, 12, 0, 0}); }

// Shortens the column lists below; it sets the name and the kind and nothing else.
inline mdbgen::ColumnSpec Column(std::string name, mdbgen::ColumnKind kind) {
  return {std::move(name), kind};
}

// One song row, in the column order of CleanCatalogue's ok_song.
inline std::vector<nlohmann::json> SongRow(const std::string& code, const std::string& name,
                                           const std::string& singer, int count, int used = 1) {
  // Values are matched to columns by position alone, so a column added to ok_song needs its value
  // at the same place here. Language 1, song type 1 and a word count of 2 are the same for every
  // song, and nullptr leaves sr_num2 null.
  return {
      code, name, singer, nullptr, "Singer", "", 1, 1, 2, "AB", "D1", count, "2026-01-02T10:00:00",
      0,    used};
}

// Returns a new catalogue on each call, so a test can plant faults in its own without touching
// another's.
inline mdbgen::DatabaseSpec CleanCatalogue() {
  using mdbgen::ColumnKind;
  auto text = [](std::string name) { return Column(std::move(name), ColumnKind::kText); };
  auto integer = [](std::string name) { return Column(std::move(name), ColumnKind::kInteger); };
  mdbgen::DatabaseSpec catalogue;
  catalogue.tables.push_back(
      {"OK_Language", {integer("l_code"), text("l_name")}, {{1, "Mandarin"}, {2, "Cantonese"}}});
  // Each SRT_CODE agrees with the singer's sex and with a row of ok_songertype: 1 for "F", 2 for
  // "M". Singer 0004 has SR_IFSHOW 0 and no songs.
  catalogue.tables.push_back(
      {"OK_Songer",
       {text("SR_NUM"), text("SR_NAME"), text("SR_PHOTONO"), integer("SR_WORDCOUNT"),
        text("SR_INPUTCODE"), integer("SR_IFSHOW"), integer("SR_SEX"), text("SR_SEXNAME"),
        integer("SR_ORDER"), integer("SRT_CODE")},
       {{"0001", "Ann", nullptr, 3, "A", 1, 2, "F", 1, 1},
        {"0002", "Bob", nullptr, 3, "B", 1, 1, "M", 2, 2},
        {"0003", "Cid", nullptr, 3, "C", 1, 1, "M", 3, 2},
        {"0004", "Hidden", nullptr, 6, "H", 0, 2, "F", 4, 1}}});
  catalogue.tables.push_back(
      {"ok_songertype", {integer("srt_code"), text("srt_name")}, {{1, "Female"}, {2, "Male"}}});
  catalogue.tables.push_back(
      {"ok_songtype", {integer("st_code"), text("st_name")}, {{1, "Pop"}, {2, "Rock"}}});
  // The column order must stay in step with SongRow, which fills the rows further down.
  mdbgen::TableSpec songs{
      "ok_song",
      {text("S_Code"), text("S_NAME"), text("sr_num"), text("sr_num2"), text("s_singer1"),
       text("s_singer2"), integer("L_code"), integer("st_code"), integer("s_wordcount"),
       text("s_inputcode"), text("s_copydest"), Column("s_count", ColumnKind::kLongInteger),
       Column("s_inputdate", ColumnKind::kDateTime), integer("s_ifnew"), integer("s_ifused")},
      {}};
  // The counts fall from 50 to 10 without ties, so an order by s_count is unambiguous. By singer
  // they add up to 80 for 0001 (50 + 30), 50 for 0002 (40 + 10) and 20 for 0003.
  songs.rows.push_back(SongRow("A001", "Alpha", "0001", 50));
  songs.rows.push_back(SongRow("A002", "Bravo", "0002", 40));
  songs.rows.push_back(SongRow("A003", "Charlie", "0001", 30));
  songs.rows.push_back(SongRow("A004", "Delta", "0003", 20));
  songs.rows.push_back(SongRow("A005", "Echo", "0002", 10));
  // Singer 9999 is in no row of OK_Songer; the 0 at the end sets s_ifused.
  songs.rows.push_back(SongRow("X001", "Unused", "9999", 5, 0));  // not in use: never checked
  catalogue.tables.push_back(std::move(songs));
  return catalogue;
}

// The reference points into catalogue.tables, so adding or removing tables may leave it dangling.
// Case is ignored: "OK_SONG" finds "ok_song".
inline mdbgen::TableSpec& Table(mdbgen::DatabaseSpec& catalogue, const std::string& name) {
  for (mdbgen::TableSpec& table : catalogue.tables) {
    if (EqualsIgnoringAsciiCase(table.name, name)) return table;
  }
  throw std::invalid_argument("no table " + name);
}

// The result indexes table.columns and equally each row, because rows hold their values in column
// order.
inline size_t ColumnIndex(const mdbgen::TableSpec& table, const std::string& name) {
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (EqualsIgnoringAsciiCase(table.columns[i].name, name)) return i;
  }
  throw std::invalid_argument("no column " + name + " in " + table.name);
}

// Sets column `column` of row `row` (0-based) of `table`.
inline void Set(mdbgen::DatabaseSpec& catalogue, const std::string& table, size_t row,
                const std::string& column, nlohmann::json value) {
  // at() throws std::out_of_range for a row that does not exist. The value is not compared with
  // the column's kind, so a test may plant one that does not fit.
  mdbgen::TableSpec& spec = Table(catalogue, table);
  spec.rows.at(row).at(ColumnIndex(spec, column)) = std::move(value);
}

// Removes a column with its values.
inline void DropColumn(mdbgen::DatabaseSpec& catalogue, const std::string& table,
                       const std::string& column) {
  mdbgen::TableSpec& spec = Table(catalogue, table);
  // The index is taken once, before anything is erased, and used for the column and for every row;
  // erasing in one place only would shift later values under the wrong column. Later columns move
  // down by one.
  const size_t index = ColumnIndex(spec, column);
  spec.columns.erase(spec.columns.begin() + static_cast<std::ptrdiff_t>(index));
  for (auto& row : spec.rows) row.erase(row.begin() + static_cast<std::ptrdiff_t>(index));
}

// Changes a column's type; `value` replaces its value in every row.
inline void Retype(mdbgen::DatabaseSpec& catalogue, const std::string& table,
                   const std::string& column, mdbgen::ColumnKind kind, nlohmann::json value) {
  mdbgen::TableSpec& spec = Table(catalogue, table);
  // The old values may not suit the new kind, so all rows get `value`. It is copied, not moved,
  // since each row needs its own.
  const size_t index = ColumnIndex(spec, column);
  spec.columns[index].kind = kind;
  for (auto& row : spec.rows) row[index] = value;
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_SUPPORT_CATALOGUE_FIXTURE_H_
