// embed_sort_tables: turns the text data of the sort orders into C++ arrays
// at build time, checking every line, so that the program carries complete,
// valid tables and never reads them at run time.
//
//   embed_sort_tables index-codes DATA_DIR OUT.cc
//     DATA_DIR holds Access's General index codes (data/access-order): the
//     legacy and 2010 tables (index_codes_genleg.txt, index_codes_ext_genleg.txt,
//     index_codes_gen.txt, index_codes_ext_gen.txt) and Access 97's
//     (index_codes_gen_97.txt, index_mappings_ext_gen_97.txt). OUT.cc defines
//     the functions of src/conversion/query/index_codes.h.
//   embed_sort_tables han-order ORDER.txt WEIGHTS_2052.tsv BIG5.txt OUT.cc
//     ORDER.txt lists ideographs in sort order, one line per rank (ties share a
//     line), as hexadecimal code points; '#' starts a comment line.
//     WEIGHTS_2052.tsv holds Access's measured weights under Chinese PRC (code
//     point, TAB, weight), BIG5.txt the ideographs of Big5 in code order (Big5
//     code, TAB, code point). OUT.cc defines the functions of
//     src/conversion/query/han_order.h (ideograph_weights.h merges the data).
//
// Any malformed input stops the build with the file, line and reason.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "conversion/query/index_codes.h"
#include "ideograph_weights.h"

namespace {

using ktvcat::IndexCode;
using ktvcat::IndexCodeKind;

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  if (!in) Fail("cannot read " + path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Hex digits to bytes; an odd count has lost its leading 0.
std::vector<uint8_t> HexBytes(std::string hex, const std::string& where) {
  if (hex.size() % 2 != 0) hex.insert(hex.begin(), '0');
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      Fail(where + ": \"" + hex + "\" is not hexadecimal");
    }
    bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  return bytes;
}

struct Table {
  std::vector<uint32_t> codes;
  std::vector<uint8_t> pool;

  void Add(IndexCodeKind kind, bool flag_one, const std::vector<uint8_t>& inline_bytes,
           const std::vector<uint8_t>& extra_bytes, const std::string& where) {
    if (inline_bytes.size() > 15) Fail(where + ": more than 15 inline bytes");
    if (extra_bytes.size() > 3) Fail(where + ": more than 3 extra bytes");
    if (pool.size() + inline_bytes.size() + extra_bytes.size() >= (1u << 22)) {
      Fail(where + ": the table's bytes overflow the 22-bit offset");
    }
    codes.push_back(IndexCode::Pack(kind, flag_one, static_cast<uint32_t>(inline_bytes.size()),
                                    static_cast<uint32_t>(extra_bytes.size()),
                                    static_cast<uint32_t>(pool.size())));
    pool.insert(pool.end(), inline_bytes.begin(), inline_bytes.end());
    pool.insert(pool.end(), extra_bytes.begin(), extra_bytes.end());
  }
};

// One line of a codes file: a type letter and comma-separated hex fields.
void AddCodeLine(const std::string& line, const std::string& where, Table* table) {
  if (line.empty()) Fail(where + ": empty line");
  const char type = line[0];
  const std::vector<std::string> fields = Split(line.substr(1), ',');
  const auto expect_fields = [&](size_t count) {
    if (fields.size() != count) {
      Fail(where + ": \"" + line + "\" should have " + std::to_string(count) + " field(s)");
    }
  };
  const auto required = [&](const std::string& hex) {
    if (hex.empty()) Fail(where + ": \"" + line + "\" lacks its bytes");
    return HexBytes(hex, where);
  };
  switch (type) {
    case 'X':
      table->Add(IndexCodeKind::kIgnored, false, {}, {}, where);
      return;
    case 'S':
      expect_fields(1);
      table->Add(IndexCodeKind::kSimple, false, required(fields[0]), {}, where);
      return;
    case 'G':
      expect_fields(1);
      table->Add(IndexCodeKind::kSignificant, false, required(fields[0]), {}, where);
      return;
    case 'I':
      expect_fields(2);
      table->Add(IndexCodeKind::kInternational, false, required(fields[0]), required(fields[1]),
                 where);
      return;
    case 'U':
      expect_fields(1);
      table->Add(IndexCodeKind::kUnprintable, false, {}, required(fields[0]), where);
      return;
    case 'P': {
      expect_fields(1);
      const std::vector<uint8_t> modifier = required(fields[0]);
      if (modifier.size() != 1) Fail(where + ": \"" + line + "\" should have one byte");
      table->Add(IndexCodeKind::kUnprintableExt, false, {}, modifier, where);
      return;
    }
    case 'Z': {
      expect_fields(3);
      if (!fields[2].empty() && fields[2] != "1")
        Fail(where + ": unknown flag in \"" + line + "\"");
      const std::vector<uint8_t> extra =
          fields[1].empty() ? std::vector<uint8_t>{} : HexBytes(fields[1], where);
      table->Add(IndexCodeKind::kInternationalExt, fields[2] == "1", required(fields[0]), extra,
                 where);
      return;
    }
    default:
      Fail(where + ": unknown type in \"" + line + "\"");
  }
}

// The 256 single-byte lines, then (when `ext_path` is given) one line per unit
// from U+0100 to U+FFFF without the surrogates.
Table ReadCodes(const std::string& short_path, const std::string& ext_path) {
  Table table;
  const std::vector<std::string> short_lines = ReadLines(short_path);
  if (short_lines.size() != 256) {
    Fail(short_path + ": " + std::to_string(short_lines.size()) + " lines, expected 256");
  }
  for (size_t i = 0; i < 256; ++i) {
    AddCodeLine(short_lines[i], short_path + ":" + std::to_string(i + 1), &table);
  }
  if (ext_path.empty()) return table;
  const std::vector<std::string> ext_lines = ReadLines(ext_path);
  const size_t expected = 0x10000 - 0x100 - 0x800;
  if (ext_lines.size() != expected) {
    Fail(ext_path + ": " + std::to_string(ext_lines.size()) + " lines, expected " +
         std::to_string(expected));
  }
  size_t next = 0;
  for (uint32_t unit = 0x100; unit <= 0xFFFF; ++unit) {
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      table.Add(IndexCodeKind::kSurrogate, false, {}, {}, ext_path);
      continue;
    }
    AddCodeLine(ext_lines[next], ext_path + ":" + std::to_string(next + 1), &table);
    ++next;
  }
  return table;
}

void WriteArray(std::ostream& out, const char* type, const std::string& name,
                const std::vector<uint32_t>& values, bool hex) {
  out << "constexpr " << type << " " << name << "[" << values.size() << "] = {";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i % 16 == 0) out << "\n";
    if (hex) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "0x%x,", values[i]);
      out << buffer;
    } else {
      out << values[i] << ",";
    }
  }
  out << "\n};\n\n";
}

void WriteTable(std::ostream& out, const std::string& name, const Table& table) {
  WriteArray(out, "uint32_t", "k" + name + "Codes", table.codes, true);
  WriteArray(out, "uint8_t", "k" + name + "Pool",
             std::vector<uint32_t>(table.pool.begin(), table.pool.end()), false);
}

void EmbedIndexCodes(const std::string& dir, const std::string& out_path) {
  const Table legacy =
      ReadCodes(dir + "/index_codes_genleg.txt", dir + "/index_codes_ext_genleg.txt");
  const Table general = ReadCodes(dir + "/index_codes_gen.txt", dir + "/index_codes_ext_gen.txt");
  const Table access97 = ReadCodes(dir + "/index_codes_gen_97.txt", "");

  constexpr uint32_t kFirstMapped = 338;
  constexpr uint32_t kLastMapped = 8482;
  std::vector<uint32_t> mapping(kLastMapped - kFirstMapped + 1, 0);
  const std::string map_path = dir + "/index_mappings_ext_gen_97.txt";
  const std::vector<std::string> map_lines = ReadLines(map_path);
  for (size_t i = 0; i < map_lines.size(); ++i) {
    const std::string where = map_path + ":" + std::to_string(i + 1);
    if (map_lines[i].find_first_not_of(" \t") == std::string::npos) continue;
    const std::vector<std::string> fields = Split(map_lines[i], ',');
    if (fields.size() != 2) Fail(where + ": expected \"from,to\"");
    const unsigned long from = std::stoul(fields[0]);
    const unsigned long to = std::stoul(fields[1]);
    if (from < kFirstMapped || from > kLastMapped || to > 0xFF) Fail(where + ": out of range");
    mapping[from - kFirstMapped] = static_cast<uint32_t>(to);
  }

  std::ofstream out(out_path);
  if (!out) Fail("cannot write " + out_path);
  out << "// Generated by tools/sort_tables/embed_sort_tables from data/access-order; do not "
         "edit.\n"
      << "#include <cstdint>\n\n#include \"conversion/query/index_codes.h\"\n\n"
      << "namespace ktvcat {\nnamespace {\n\n";
  WriteTable(out, "Legacy", legacy);
  WriteTable(out, "General2010", general);
  WriteTable(out, "Access97", access97);
  WriteArray(out, "uint8_t", "kAccess97Mapping", mapping, false);
  out << "}  // namespace\n\n"
      << "const IndexCodeTable& LegacyGeneralCodes() {\n"
      << "  static const IndexCodeTable table{kLegacyCodes, kLegacyPool};\n  return table;\n}\n\n"
      << "const IndexCodeTable& General2010Codes() {\n"
      << "  static const IndexCodeTable table{kGeneral2010Codes, kGeneral2010Pool};\n"
      << "  return table;\n}\n\n"
      << "const IndexCodeTable& Access97GeneralCodes() {\n"
      << "  static const IndexCodeTable table{kAccess97Codes, kAccess97Pool};\n  return "
         "table;\n}\n\n"
      << "uint8_t Access97Mapping(char16_t unit) {\n"
      << "  if (unit < " << kFirstMapped << " || unit > " << kLastMapped << ") return 0;\n"
      << "  return kAccess97Mapping[unit - " << kFirstMapped << "];\n}\n\n"
      << "}  // namespace ktvcat\n";
  if (!out) Fail("cannot write " + out_path);
}

constexpr uint32_t kHanLimit = 0x30000;

uint32_t HexNumber(const std::string& word, const std::string& where) {
  if (word.empty() || word.size() > 8 ||
      word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
    Fail(where + ": \"" + word + "\" is not a hexadecimal number");
  }
  return static_cast<uint32_t>(std::stoul(word, nullptr, 16));
}

// The ranks of the order file: rank_of[code point], 1-based (0: not ranked).
std::vector<uint32_t> ReadRanks(const std::string& order_path, uint32_t* rank_count) {
  std::vector<uint32_t> rank_of(kHanLimit, 0);
  const std::vector<std::string> lines = ReadLines(order_path);
  uint32_t rank = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string where = order_path + ":" + std::to_string(i + 1);
    if (lines[i].empty() || lines[i][0] == '#') continue;
    ++rank;
    std::istringstream words(lines[i]);
    std::string word;
    while (words >> word) {
      const uint32_t code_point = HexNumber(word, where);
      if (code_point >= kHanLimit) Fail(where + ": U+" + word + " is beyond the table");
      if (rank_of[code_point] != 0) Fail(where + ": U+" + word + " is listed twice");
      rank_of[code_point] = rank;
    }
  }
  if (rank == 0) Fail(order_path + ": no ideographs");
  *rank_count = rank;
  return rank_of;
}

// Lines of two hexadecimal fields separated by a TAB (more fields ignored),
// '#' lines skipped.
std::vector<std::pair<uint32_t, uint32_t>> ReadPairs(const std::string& path) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  const std::vector<std::string> lines = ReadLines(path);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string where = path + ":" + std::to_string(i + 1);
    if (lines[i].empty() || lines[i][0] == '#') continue;
    const std::vector<std::string> fields = Split(lines[i], '\t');
    if (fields.size() < 2) Fail(where + ": expected two TAB-separated fields");
    pairs.emplace_back(HexNumber(fields[0], where), HexNumber(fields[1], where));
  }
  return pairs;
}

// A table over the code points below kHanLimit, kept in blocks of 256 code
// points (blocks of zeros left out), and the function that reads it.
void WriteBlockTable(std::ostream& out, const std::string& name,
                     const std::vector<uint32_t>& values, const std::string& function) {
  std::vector<int32_t> block_of(kHanLimit / 256, -1);
  std::vector<uint32_t> blocks;
  for (uint32_t block = 0; block < kHanLimit / 256; ++block) {
    bool used = false;
    for (uint32_t i = 0; i < 256; ++i) used = used || values[block * 256 + i] != 0;
    if (!used) continue;
    block_of[block] = static_cast<int32_t>(blocks.size() / 256);
    blocks.insert(blocks.end(), values.begin() + block * 256, values.begin() + block * 256 + 256);
  }
  std::vector<uint32_t> block_index;
  for (const int32_t b : block_of) block_index.push_back(b < 0 ? 0xFFFF : static_cast<uint32_t>(b));
  out << "namespace {\n\n";
  WriteArray(out, "uint16_t", "k" + name + "Blocks", block_index, true);
  WriteArray(out, "uint32_t", "k" + name, blocks, false);
  out << "uint32_t " << name << "Of(char32_t code_point) {\n"
      << "  if (code_point >= " << kHanLimit << ") return 0;\n"
      << "  const uint16_t block = k" << name << "Blocks[code_point >> 8];\n"
      << "  return block == 0xFFFF ? 0 : k" << name
      << "[block * 256u + (code_point & 0xFF)];\n}\n\n"
      << "}  // namespace\n\n"
      << function << "\n";
}

void EmbedHanOrder(const std::string& order_path, const std::string& weights_path,
                   const std::string& big5_path, const std::string& out_path) {
  uint32_t rank_count = 0;
  const std::vector<uint32_t> rank_of = ReadRanks(order_path, &rank_count);
  std::map<uint32_t, uint32_t> measured;
  for (const auto& [code_point, weight] : ReadPairs(weights_path)) {
    if (!measured.emplace(code_point, weight).second) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", code_point);
      Fail(weights_path + ": " + name + " is listed twice");
    }
  }
  std::vector<uint32_t> big5_order;
  for (const auto& [big5, code_point] : ReadPairs(big5_path)) big5_order.push_back(code_point);
  std::vector<uint32_t> prc;
  std::vector<uint32_t> taiwan;
  try {
    prc = ktvcat::tools::ChinesePrcEntries(rank_of, measured);
    taiwan = ktvcat::tools::ChineseTaiwanEntries(rank_of, big5_order);
  } catch (const std::runtime_error& error) {
    Fail(weights_path + " / " + big5_path + ": " + error.what());
  }

  std::ofstream out(out_path);
  if (!out) Fail("cannot write " + out_path);
  out << "// Generated by tools/sort_tables/embed_sort_tables from data/han-order; do not edit.\n"
      << "#include <cstdint>\n\n#include \"conversion/query/han_order.h\"\n\n"
      << "namespace ktvcat {\n\n";
  WriteBlockTable(out, "Ranks", rank_of,
                  "uint32_t HanRank(char32_t code_point) { return RanksOf(code_point); }\n\n"
                  "uint32_t HanRankCount() { return " +
                      std::to_string(rank_count) + "; }\n");
  const auto weight_function = [](const std::string& name, const std::string& table) {
    return "IdeographWeight " + name +
           "(char32_t code_point) {\n  const uint32_t entry = " + table +
           "Of(code_point);\n  return {static_cast<IdeographForm>(entry >> 16), "
           "static_cast<uint16_t>(entry & 0xFFFF)};\n}\n";
  };
  WriteBlockTable(out, "PrcWeights", prc, weight_function("ChinesePrcWeight", "PrcWeights"));
  WriteBlockTable(out, "TaiwanWeights", taiwan,
                  weight_function("ChineseTaiwanWeight", "TaiwanWeights"));
  out << "}  // namespace ktvcat\n";
  if (!out) Fail("cannot write " + out_path);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "index-codes") {
      EmbedIndexCodes(argv[2], argv[3]);
    } else if (argc == 6 && mode == "han-order") {
      EmbedHanOrder(argv[2], argv[3], argv[4], argv[5]);
    } else {
      std::cerr
          << "usage: embed_sort_tables index-codes DATA_DIR OUT.cc\n"
             "       embed_sort_tables han-order ORDER.txt WEIGHTS_2052.tsv BIG5.txt OUT.cc\n";
      return 2;
    }
  } catch (const std::exception& error) {
    std::cerr << "embed_sort_tables: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
