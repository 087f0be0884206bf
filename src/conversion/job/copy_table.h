// The table copier: creates one target table of the copy plan and fills it,
// row by row inside one transaction, from the entry's select, sending a
// progress message per row. A song table's new-song flag is computed per row
// from the song's input date, and each song row is followed by a pause.

#ifndef KTVCAT_CONVERSION_JOB_COPY_TABLE_H_
#define KTVCAT_CONVERSION_JOB_COPY_TABLE_H_

#include <cstdint>

#include "conversion/job/copy_context.h"
#include "conversion/job/copy_plan.h"
#include "conversion/job/select_source.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

// Runs the entry's create statement on `target` (outside any transaction),
// then copies every row of the entry's select into the new table through its
// insert, in one transaction, which is committed also when the copy fails, so
// the rows before a failure stay. The filled columns are bound as texts in
// order, except the new-song flag, bound as NewSongFlag(now, input date);
// each row's progress text is its progress columns joined by tabs. A song
// table pauses context.song_row_pause after each row. Returns the number of
// rows copied. Throws ConversionError naming the entry's label, the row and
// the column where it applies, e.g.
// "OK_Language, row 3: UNIQUE constraint failed: OK_LANGUAGE.L_CODE" or
// "ok_song, row 1234: ..." (a duplicate key with the message of
// DescribeDuplicateKey, kind kDuplicateSongCode for a song table);
// CancelledError when the context's cancel flag is set between rows.
// With context.code_index_after_rows, a song table is made without its code
// index and indexed after its last row (late_code_index.h); the table is then
// the one its create statement makes, and a duplicate code fails with the same
// message as row by row, naming the same row, once every row is in.
int64_t CopyTable(const CopyContext& context, SelectSource& source, SqliteDatabase& target,
                  const PlanEntry& entry);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_COPY_TABLE_H_
