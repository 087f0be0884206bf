// One side of a catalogue comparison as a SQLite file: a catalogue that ktvcat
// built, taken as it is, or an Access source, converted by the conversion job
// (same plan, same rules) into a private temporary folder that is removed
// with this object. The file's first bytes tell which it is.

#ifndef KTVCAT_CONVERSION_DIFF_CATALOGUE_FILE_H_
#define KTVCAT_CONVERSION_DIFF_CATALOGUE_FILE_H_

#include <string>

#include "conversion/job/run_conversion.h"

namespace ktvcat {

class CatalogueFile {
 public:
  // Opens `path`. An Access file is converted first with `conversion` (its
  // source and target paths are set here; its progress, counters, clock and
  // cancel flag are used as given). Throws ConversionError when the file is
  // missing or the conversion fails; CancelledError when cancelled.
  CatalogueFile(const std::string& path, ConversionOptions conversion);
  ~CatalogueFile();
  CatalogueFile(const CatalogueFile&) = delete;
  CatalogueFile& operator=(const CatalogueFile&) = delete;

  // The SQLite catalogue to read.
  const std::string& sqlite_path() const { return sqlite_path_; }
  // True when the catalogue was converted from an Access source.
  bool converted() const { return !folder_.empty(); }

 private:
  std::string sqlite_path_;
  std::string folder_;  // the private folder of a conversion; empty otherwise
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_DIFF_CATALOGUE_FILE_H_
