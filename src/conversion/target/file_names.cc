#include "conversion/target/file_names.h"

#include <cstdint>
#include <cstdio>
#include <random>

#include "conversion/platform/path.h"

namespace ktvcat {
namespace {

constexpr std::string_view kTemporaryInfix = ".ktvcat-partial-";
// The name a run used before each run had a file of its own.
constexpr std::string_view kSingleTemporarySuffix = ".ktvcat-partial";
constexpr std::string_view kLockSuffix = ".ktvcat-lock";
constexpr std::string_view kRandomAlphabet =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// ".<stem>.ktvcat-partial-": a temporary name less its random part.
std::string TemporaryPrefixFor(const std::string& target) {
  return "." + NameStemFor(target) + std::string(kTemporaryInfix);
}

}  // namespace

std::string NameStemFor(const std::string& target) {
  const std::string name = platform::FileNameOf(target);
  const size_t longest =
      platform::LongestFileName() - 1 - kTemporaryInfix.size() - kRandomNameLength;
  if (name.size() <= longest) return name;
  // Cut, and told apart from the other names cut to the same start by a
  // hash of the whole name (FNV-1a), so that two long targets never share a
  // lock or each other's temporary files.
  uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : name) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  char mark[18];
  std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(hash));
  size_t cut = longest - (sizeof mark - 1);
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
  return name.substr(0, cut) + mark;
}

std::string RandomNamePart() {
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, kRandomAlphabet.size() - 1);
  std::string part;
  for (size_t i = 0; i < kRandomNameLength; ++i) part += kRandomAlphabet[pick(random)];
  return part;
}

std::string TemporaryPathFor(const std::string& target, std::string_view random) {
  return platform::JoinPath(platform::FolderOf(target),
                            TemporaryPrefixFor(target) + std::string(random));
}

size_t TemporaryNameLength(const std::string& target) {
  return TemporaryPrefixFor(target).size() + kRandomNameLength;
}

bool IsTemporaryNameFor(const std::string& target, std::string_view name) {
  const std::string own = "." + platform::FileNameOf(target) + std::string(kSingleTemporarySuffix);
  if (name == own) return true;
  const std::string prefix = TemporaryPrefixFor(target);
  if (name.size() != prefix.size() + kRandomNameLength || name.substr(0, prefix.size()) != prefix) {
    return false;
  }
  return name.substr(prefix.size()).find_first_not_of(kRandomAlphabet) == std::string_view::npos;
}

std::string LockPathFor(const std::string& target) {
  return platform::JoinPath(platform::FolderOf(target),
                            "." + NameStemFor(target) + std::string(kLockSuffix));
}

std::string SqliteJournalOf(const std::string& database) { return database + "-journal"; }

std::string SqliteWalOf(const std::string& database) { return database + "-wal"; }

std::string SqliteWalIndexOf(const std::string& database) { return database + "-shm"; }

std::vector<std::string> SqliteSideFilesOf(const std::string& database) {
  return {SqliteJournalOf(database), SqliteWalOf(database), SqliteWalIndexOf(database)};
}

}  // namespace ktvcat
