// measure_access_weights: what Access's own Chinese sort orders weigh each
// ideograph, read out of the text indexes of real Access files, and a check
// of ktvcat's keys against every stored key.
//
//   measure_access_weights measure CORPUS_DIR LCID OUT.tsv
//     Reads every text index of the files in CORPUS_DIR whose sort order is
//     LCID (2052 Chinese PRC, 1028 Chinese Taiwan) and splits each stored key
//     into its characters: the legacy General code of every character that is
//     not an ideograph, two bytes for each ideograph (U+3400-4DBF, U+4E00-9FFF,
//     U+F900-FAFF), then the legacy General tail (end of text, extra bytes,
//     removed characters) of the text. Writes ideograph -> weight to OUT.tsv
//     (data/han-order/README.md gives the format). A key that does not split
//     so, or an ideograph that weighs differently in two places, is reported;
//     either makes the exit status 1.
//   measure_access_weights check CORPUS_DIR [LCID...]
//     For every ascending text index of the files whose sort order is one of
//     the LCIDs (default 2052 1028 1033), builds ktvcat's key of every entry's
//     text and compares it with the stored key, and ktvcat's order of the
//     entries with the stored one. Prints, per sort order, files, indexes,
//     entries, keys equal to Access's, pairs of neighbours compared and pairs
//     that ktvcat orders the other way round; exit status 1 when a pair is
//     inverted.
//
// Only reads the folder it is given; nothing is fetched.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "access_index_reader.h"
#include "conversion/base/error.h"
#include "conversion/query/access_text_key.h"
#include "conversion/query/collation.h"
#include "conversion/query/index_codes.h"

namespace {

using ktvcat::tools::FileIndexes;
using ktvcat::tools::IndexEntry;
using ktvcat::tools::TextIndexEntries;

std::vector<std::string> CorpusFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".mdb" || extension == ".accdb")) {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::u16string Utf16(const std::string& text) {
  std::u16string units;
  for (size_t at = 0; at < text.size();) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    char32_t c = byte(at);
    int length = 1;
    if (c >= 0xF0) {
      c &= 0x07, length = 4;
    } else if (c >= 0xE0) {
      c &= 0x0F, length = 3;
    } else if (c >= 0xC0) {
      c &= 0x1F, length = 2;
    }
    for (int i = 1; i < length && at + i < text.size(); ++i) c = (c << 6) | (byte(at + i) & 0x3F);
    at += length;
    if (c > 0xFFFF) {
      units.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  return units;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buffer[4];
  for (const char byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(byte));
    out += buffer;
  }
  return out;
}

std::string Short(const std::string& path) {
  return std::filesystem::path(path).filename().string().substr(0, 12);
}

bool IsWeighedIdeograph(char16_t unit) {
  return (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0x4E00 && unit <= 0x9FFF) ||
         (unit >= 0xF900 && unit <= 0xFAFF);
}

// Every place an ideograph was seen with one weight.
struct Sighting {
  std::set<std::string> files;
  size_t strings = 0;
  std::string example;
};

class Measurement {
 public:
  explicit Measurement(const ktvcat::IndexCodeTable& codes)
      : codes_(codes), legacy_(ktvcat::GeneralTable::kLegacy) {}

  // Splits one stored key; false (and a line on stderr) when it does not split.
  bool Add(const std::string& file, const std::string& where, const IndexEntry& entry) {
    std::u16string units = Utf16(entry.value);
    if (units.size() > ktvcat::AccessTextKey::kIndexedUnits) {
      units.resize(ktvcat::AccessTextKey::kIndexedUnits);
    }
    while (!units.empty() && units.back() == u' ') units.pop_back();
    std::u16string stand_ins = units;
    std::vector<std::pair<char16_t, uint32_t>> weights;
    size_t at = 0;
    const std::string& key = entry.key;
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t unit = units[i];
      if (IsWeighedIdeograph(unit)) {
        if (at + 2 > key.size()) return Mismatch(file, where, entry, i);
        weights.emplace_back(
            unit, static_cast<uint8_t>(key[at]) << 8 | static_cast<uint8_t>(key[at + 1]));
        stand_ins[i] = u'0';  // one simple code, no extra bytes
        at += 2;
        continue;
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) return Skip();
      const ktvcat::IndexCode code = codes_[unit];
      size_t length = 0;
      switch (code.kind()) {
        case ktvcat::IndexCodeKind::kSimple:
        case ktvcat::IndexCodeKind::kInternational:
        case ktvcat::IndexCodeKind::kInternationalExt:
        case ktvcat::IndexCodeKind::kSignificant:
          length = code.inline_length();
          break;
        default:
          break;
      }
      const std::string bytes(reinterpret_cast<const char*>(codes_.BytesOf(code)), length);
      if (key.compare(at, length, bytes) != 0) return Mismatch(file, where, entry, i);
      at += length;
    }
    // The rest is the legacy General tail of the text.
    std::string legacy;
    legacy_.Append(stand_ins, &legacy);
    const size_t inline_end = at - 2 * weights.size() + weights.size();
    if (key.substr(at) != legacy.substr(inline_end)) {
      return Mismatch(file, where, entry, units.size());
    }
    for (const auto& [unit, weight] : weights) {
      Sighting& sighting = seen_[unit][weight];
      if (sighting.files.insert(file).second && sighting.example.empty()) {
        sighting.example = Short(file) + " " + where + " \"" + entry.value + "\"";
      }
      ++sighting.strings;
    }
    ++split_;
    with_ideographs_ += !weights.empty();
    return true;
  }

  // Writes the table; returns the number of ideographs seen with two weights.
  size_t Write(const std::string& out_path, uint32_t lcid, size_t files, size_t indexes) const {
    size_t conflicts = 0;
    std::vector<std::pair<uint32_t, char16_t>> by_weight;
    for (const auto& [unit, weights] : seen_) {
      if (weights.size() > 1) {
        ++conflicts;
        std::cerr << "conflict: U+" << std::hex << static_cast<int>(unit) << std::dec << " weighs";
        for (const auto& [weight, sighting] : weights) {
          std::cerr << " " << std::hex << weight << std::dec << " (" << sighting.files.size()
                    << " files, e.g. " << sighting.example << ")";
        }
        std::cerr << "\n";
        continue;
      }
      by_weight.emplace_back(weights.begin()->first, unit);
    }
    std::sort(by_weight.begin(), by_weight.end());
    std::ofstream out(out_path);
    out << "# Access's weight of each ideograph under sort order " << lcid
        << ", read from the text index keys of real files\n"
        << "# (tools/sort_tables/measure_access_weights; data/han-order/README.md).\n"
        << "# files " << files << ", indexes " << indexes << ", keys " << split_
        << " (with an ideograph " << with_ideographs_ << "), ideographs " << by_weight.size()
        << "\n"
        << "# code point<TAB>weight<TAB>files it was seen in\n";
    char line[64];
    for (const auto& [weight, unit] : by_weight) {
      std::snprintf(line, sizeof line, "%04X\t%04X\t%zu\n", static_cast<unsigned>(unit), weight,
                    seen_.at(unit).begin()->second.files.size());
      out << line;
    }
    std::cout << "ideographs measured: " << by_weight.size() << ", conflicts: " << conflicts
              << ", keys split: " << split_ << " (with an ideograph " << with_ideographs_ << ")"
              << ", keys not split: " << mismatches_ << ", skipped (surrogates): " << skipped_
              << "\n";
    return conflicts;
  }

  size_t mismatches() const { return mismatches_; }

 private:
  bool Mismatch(const std::string& file, const std::string& where, const IndexEntry& entry,
                size_t unit) {
    if (++mismatches_ <= 40) {
      std::cerr << "does not split at unit " << unit << ": " << Short(file) << " " << where << " \""
                << entry.value << "\" key " << Hex(entry.key) << "\n";
    }
    return false;
  }
  bool Skip() {
    ++skipped_;
    return false;
  }

  const ktvcat::IndexCodeTable& codes_;
  ktvcat::AccessTextKey legacy_;
  std::map<char16_t, std::map<uint32_t, Sighting>> seen_;
  size_t split_ = 0;
  size_t with_ideographs_ = 0;
  size_t mismatches_ = 0;
  size_t skipped_ = 0;
};

// Reads a file's indexes, or says why not.
bool Read(const std::string& path, FileIndexes* indexes) {
  try {
    *indexes = ktvcat::tools::ReadTextIndexes(path, /*with_password=*/true);
    return true;
  } catch (const ktvcat::ConversionError& error) {
    return false;
  }
}

int Measure(const std::string& folder, uint32_t lcid, const std::string& out_path) {
  Measurement measurement(ktvcat::LegacyGeneralCodes());
  size_t files = 0;
  size_t password_files = 0;
  size_t indexes = 0;
  for (const std::string& path : CorpusFiles(folder)) {
    FileIndexes file;
    if (!Read(path, &file) || file.lcid != lcid) continue;
    bool used = false;
    for (const TextIndexEntries& index : file.indexes) {
      if (index.descending || !index.problem.empty() || index.entries.empty()) continue;
      used = true;
      ++indexes;
      for (const IndexEntry& entry : index.entries) {
        measurement.Add(path, index.table + "." + index.index, entry);
      }
    }
    files += used;
    password_files += used && file.password;
  }
  std::cout << "sort order " << lcid << ": files with text entries " << files << " ("
            << password_files << " with a database password), indexes " << indexes << "\n";
  const size_t conflicts = measurement.Write(out_path, lcid, files, indexes);
  return conflicts == 0 && measurement.mismatches() == 0 ? 0 : 1;
}

struct Figures {
  std::set<std::string> files;
  std::set<std::string> password_files;
  size_t indexes = 0;
  size_t entries = 0;
  size_t equal = 0;
  size_t pairs = 0;
  size_t inverted = 0;
  size_t unresolved = 0;
  size_t unreadable = 0;
};

int Check(const std::string& folder, std::vector<uint32_t> lcids, bool by_column) {
  if (lcids.empty()) lcids = {2052, 1028, 1033};
  std::map<uint32_t, Figures> figures;
  size_t shown = 0;
  for (const std::string& path : CorpusFiles(folder)) {
    FileIndexes file;
    if (!Read(path, &file)) continue;
    if (std::find(lcids.begin(), lcids.end(), file.lcid) == lcids.end()) continue;
    for (const TextIndexEntries& index : file.indexes) {
      if (index.descending) continue;
      const uint32_t lcid = by_column && index.column_lcid != 0 ? index.column_lcid : file.lcid;
      Figures& f = figures[file.lcid];
      if (!index.problem.empty()) {
        ++f.unreadable;
        std::cerr << Short(path) << " " << index.table << "." << index.index << ": "
                  << index.problem << "\n";
        continue;
      }
      f.unresolved += index.unresolved;
      if (index.entries.empty()) continue;
      const ktvcat::Collation collation(
          ktvcat::SortOrder{.lcid = lcid, .version = file.sort_version, .jet3 = file.jet3});
      f.files.insert(path);
      if (file.password) f.password_files.insert(path);
      ++f.indexes;
      if (index.column_lcid != 0 && index.column_lcid != file.lcid) {
        // Whose order the stored keys follow: the file's or the column's.
        const ktvcat::Collation other(
            ktvcat::SortOrder{.lcid = lcid == file.lcid ? index.column_lcid : file.lcid,
                              .version = file.sort_version,
                              .jet3 = file.jet3});
        size_t equal = 0;
        for (const IndexEntry& entry : index.entries) {
          std::string key;
          other.AppendSortKey(entry.value, &key, ktvcat::Collation::kMemoSortUnits);
          equal += key == entry.key;
        }
        std::cout << "column sort order differs: " << Short(path) << " " << index.table << "."
                  << index.index << " file " << file.lcid << ", column " << index.column_lcid
                  << ": " << index.entries.size() << " entries, keys equal under " << other.lcid()
                  << ": " << equal << "\n";
      }
      std::string previous;
      for (size_t i = 0; i < index.entries.size(); ++i) {
        const IndexEntry& entry = index.entries[i];
        std::string key;
        collation.AppendSortKey(entry.value, &key, ktvcat::Collation::kMemoSortUnits);
        ++f.entries;
        if (key == entry.key) {
          ++f.equal;
        } else if (shown < 30) {
          ++shown;
          std::cerr << "key differs: " << Short(path) << " " << index.table << "." << index.index
                    << " \"" << entry.value << "\" Access " << Hex(entry.key) << " ktvcat "
                    << Hex(key) << "\n";
        }
        if (i > 0) {
          ++f.pairs;
          if (previous > key) {
            ++f.inverted;
            if (shown < 60) {
              ++shown;
              std::cerr << "inverted: " << Short(path) << " " << index.table << "." << index.index
                        << " \"" << index.entries[i - 1].value << "\" / \"" << entry.value
                        << "\"\n";
            }
          }
        }
        previous = std::move(key);
      }
    }
  }
  size_t inverted = 0;
  for (const auto& [lcid, f] : figures) {
    std::cout << "sort order " << lcid << ": files " << f.files.size() << " ("
              << f.password_files.size() << " with a database password), indexes " << f.indexes
              << ", entries " << f.entries << ", keys equal to Access's " << f.equal
              << ", pairs compared " << f.pairs << ", pairs inverted " << f.inverted
              << ", entries without a row " << f.unresolved << ", unreadable indexes "
              << f.unreadable << "\n";
    inverted += f.inverted;
  }
  return inverted == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 4 && args[0] == "measure") {
      return Measure(args[1], static_cast<uint32_t>(std::stoul(args[2])), args[3]);
    }
    if (args.size() >= 2 && args[0] == "check") {
      std::vector<uint32_t> lcids;
      bool by_column = false;
      for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--by-column") {
          by_column = true;
        } else {
          lcids.push_back(static_cast<uint32_t>(std::stoul(args[i])));
        }
      }
      return Check(args[1], lcids, by_column);
    }
  } catch (const std::exception& error) {
    std::cerr << "measure_access_weights: " << error.what() << "\n";
    return 2;
  }
  std::cerr << "usage: measure_access_weights measure CORPUS_DIR LCID OUT.tsv\n"
               "       measure_access_weights check CORPUS_DIR [LCID...] [--by-column]\n";
  return 2;
}
