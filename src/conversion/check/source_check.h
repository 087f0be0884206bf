// Checks an Access source the way the conversion reads it, and lists every
// problem at once instead of stopping at the first: what would make the
// conversion fail (errors) and what would make the catalogue wrong though it
// converts (warnings).
//
// The check reads the tables of the copy plan with the same select engine,
// filters and rendering as the copiers, but in storage order (no sorting), so
// that each problem names the row's position in its table as stored. Keys
// compare as the target stores them (target_key.h).

#ifndef KTVCAT_CONVERSION_CHECK_SOURCE_CHECK_H_
#define KTVCAT_CONVERSION_CHECK_SOURCE_CHECK_H_

#include <atomic>
#include <string>
#include <vector>

#include "conversion/check/problem.h"
#include "conversion/job/conversion_progress.h"

namespace ktvcat {

struct CheckOptions {
  std::string source_path;
  double now = 0;  // the local time (OLE date) that input dates may not pass
  ConversionProgress* counters = nullptr;     // may be null; entries as CheckedTables()
  const std::atomic<bool>* cancel = nullptr;  // may be null; checked between rows
};

// The source tables a check reads, in the order it reads them (the entries of
// the progress counters).
std::vector<std::string> CheckedTables();

// Checks the source. A source that cannot be opened at all is one problem of
// kind kUnreadableSource. Throws CancelledError, and ConversionError (kind
// kSourceChanged, in the words of a conversion) when the source was saved
// over while it was read: the report would then describe neither version.
CheckReport CheckSource(const CheckOptions& options);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_CHECK_SOURCE_CHECK_H_
