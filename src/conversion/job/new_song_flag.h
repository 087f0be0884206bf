// The new-song flag of the song tables (S_IFNEW).

#ifndef KTVCAT_CONVERSION_JOB_NEW_SONG_FLAG_H_
#define KTVCAT_CONVERSION_JOB_NEW_SONG_FLAG_H_

#include <cstdint>

namespace ktvcat {

// A song is new while its input date lies less than this many days before now.
inline constexpr double kNewSongDays = 30.0;

// 1 when `now` minus `input_date` (both OLE dates: days, with the time of day
// as the fraction) is less than 30.0 days, a date in the future included;
// 0 when it is 30.0 days or more. A missing date reads as 0 (1899-12-30) and
// so gives 0.
constexpr int64_t NewSongFlag(double now, double input_date) {
  return now - input_date < kNewSongDays ? 1 : 0;
}

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_NEW_SONG_FLAG_H_
