// The conversion job: rebuilds the target SQLite catalogue from the source
// Access database by running the copy plan, on the calling thread.
//
// The catalogue is built in a temporary file of the run's own in the target's
// folder and renamed over the target only after all six tables are committed
// and the database is closed; the new file keeps the old one's permission
// bits (and owner and group when the process may). On failure or
// cancellation the temporary file is removed and an existing target stays
// byte for byte as it was. One run at a time writes a target: the others fail
// at once or wait (target_lock.h). Targets that a run must not replace are
// refused before any work (target_file.h).

#ifndef KTVCAT_CONVERSION_JOB_RUN_CONVERSION_H_
#define KTVCAT_CONVERSION_JOB_RUN_CONVERSION_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/job/conversion_progress.h"
#include "conversion/job/progress_channel.h"

namespace ktvcat {

struct ConversionOptions {
  std::string target_path;  // the SQLite file to (re)build
  std::string source_path;  // the Access .mdb file
  // Pause after each song row (both song tables). The window keeps 1 ms.
  std::chrono::milliseconds song_row_pause{1};
  // "Now" for the new-song flag, as a local OLE date; empty means the local clock.
  std::function<double()> now;
  ProgressChannel* progress = nullptr;        // may be null; not closed by the job
  ConversionProgress* counters = nullptr;     // may be null
  const std::atomic<bool>* cancel = nullptr;  // may be null; checked between rows
  // Replace an existing target that is not an SQLite database (it is refused otherwise).
  bool replace_any_file = false;
  // Wait while another run writes the target, instead of failing at once.
  bool wait_for_lock = false;
};

struct TableSummary {
  std::string name;  // the target table's name
  int64_t rows = 0;
};

struct ConversionResult {
  std::vector<TableSummary> tables;  // the six plan entries in order
  // How long the run waited for another run writing the target to finish
  // (wait_for_lock); zero when it found the target free.
  std::chrono::steady_clock::duration lock_wait{};
};

// Runs the whole job. Throws ConversionError (CancelledError on cancellation)
// with a message a user can act on, e.g.
// "ok_song, row 1234: UNIQUE constraint failed: Ok_Song.S_Code".
ConversionResult RunConversion(const ConversionOptions& options);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_JOB_RUN_CONVERSION_H_
