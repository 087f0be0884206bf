#include "conversion/target/side_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "conversion/base/error.h"
#include "conversion/target/temp_file.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSideSuffixes[] = {"-journal", "-wal", "-shm"};

// A name in `folder` that nothing has, of the pattern of a run's temporary
// files (so that it never looks like a catalogue or a side file of one).
fs::path UnusedNameBeside(const fs::path& target) {
  static constexpr std::string_view kAlphabet =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = "." + NameStemFor(target) + ".ktvcat-partial-";
    for (int i = 0; i < 8; ++i) name += kAlphabet[pick(random)];
    const fs::path candidate = FolderOf(target) / name;
    struct stat info;
    if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) return candidate;
  }
  throw ConversionError("cannot find a free name beside " + target.string() +
                        " to set its old journal aside");
}

}  // namespace

std::vector<fs::path> SqliteSideFilesOf(const fs::path& database) {
  std::vector<fs::path> paths;
  for (const char* suffix : kSideSuffixes) paths.emplace_back(database.string() + suffix);
  return paths;
}

SideFilesAside::SideFilesAside(const fs::path& target) {
  try {
    for (const fs::path& side : SqliteSideFilesOf(target)) {
      struct stat info;
      if (::lstat(side.c_str(), &info) != 0) {
        // A name too long for the folder cannot be there either.
        if (errno == ENOENT || errno == ENAMETOOLONG) continue;
        throw ConversionError(
            "cannot look at " + side.string() + ", beside the catalogue: " + std::strerror(errno),
            ErrorKind::kTargetNotReplaceable);
      }
      if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
        throw ConversionError(
            "cannot write the catalogue " + target.string() + ": " + side.string() +
                " is not a file; SQLite would take it for the catalogue's journal, so remove it",
            ErrorKind::kTargetNotReplaceable);
      }
      const fs::path aside = UnusedNameBeside(target);
      if (std::rename(side.c_str(), aside.c_str()) != 0) {
        throw ConversionError("cannot move the old journal " + side.string() +
                                  " away from the catalogue: " + std::strerror(errno),
                              ErrorKind::kTargetNotReplaceable);
      }
      moved_.emplace_back(side, aside);
    }
  } catch (...) {
    PutBack();
    throw;
  }
}

SideFilesAside::~SideFilesAside() { PutBack(); }

void SideFilesAside::PutBack() {
  for (const auto& [from, to] : moved_) (void)std::rename(to.c_str(), from.c_str());
  moved_.clear();
}

void SideFilesAside::Discard() {
  for (const auto& [from, to] : moved_) (void)::unlink(to.c_str());
  moved_.clear();
}

}  // namespace ktvcat
