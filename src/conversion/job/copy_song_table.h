// The song-table copier: creates the song or hot-song table and fills it with
// the songs in use, in the entry's order. The insert's columns are those the
// new target table reports; the last one (S_IFNEW) is the new-song flag
// computed from the song's input date; each row is followed by a pause.

#ifndef KTVCAT_CONVERSION_JOB_COPY_SONG_TABLE_H_
#define KTVCAT_CONVERSION_JOB_COPY_SONG_TABLE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "conversion/job/copy_context.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/select_source.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

// The insert prefix + the column names each followed by ",", the last comma
// made a blank, + ") values (" + "?," per column, the last comma made a blank,
// + ")".
std::string BuildSongInsertStatement(std::string_view insert_prefix,
                                     std::span<const std::string> columns);

// Runs the entry's create statement on `target`, discovers the new table's
// columns, then copies every row of the entry's source query in one
// transaction that is committed also on failure: the first n-1 columns as
// text, the last as NewSongFlag(now, s_inputdate). Sends "s_code TAB s_name"
// per row and pauses context.song_row_pause after each. Returns the number of
// rows copied. Failures as CopyTable, e.g.
// "ok_song, row 1234: UNIQUE constraint failed: Ok_Song.S_Code".
int64_t CopySongTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                      const SongTableEntry& entry);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_SONG_TABLE_H_
