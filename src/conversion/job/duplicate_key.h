// The failure message for a row that the target refused as a duplicate key,
// pointing at the source: the code, and every row of the source table that
// the copier copies with the same key, by position in storage order and name.
//
//   duplicate code "S29" in S_Code: rows 1 ("Bravo") and 4 ("Charlie") of
//   ok_song in storage order share it (UNIQUE constraint failed: Ok_Song.S_Code)
//
// Finding the rows costs one more pass over the source table, only when a
// copy has already failed.

#ifndef KTVCAT_CONVERSION_JOB_DUPLICATE_KEY_H_
#define KTVCAT_CONVERSION_JOB_DUPLICATE_KEY_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/job/select_source.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {

// Where the copier's rows come from.
struct CopiedRows {
  std::string_view source_table;  // the table the copier selects from
  // The copier's select without its ORDER BY: the same columns and filter, so
  // that its cursor streams in storage order.
  std::string select_in_storage_order;
  std::vector<std::string> target_columns;  // target column k is filled from select column k
  std::string_view name_column;             // the source column that names a row
};

// The message for the row the target refused with `error` ("UNIQUE
// constraint failed: T.C"); `refused_row` holds its texts as bound, text k
// for target column k. Reads the source again, so no other select of
// `source` may be running. Never throws: when the rows cannot be found, the
// message says so and keeps SQLite's text.
std::string DescribeDuplicateKey(SelectSource& source, const CopiedRows& rows,
                                 std::span<const std::string> refused_row,
                                 const UniqueConstraintError& error);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_DUPLICATE_KEY_H_
