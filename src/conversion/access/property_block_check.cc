#include "conversion/access/property_block_check.h"

#include <cstring>
#include <set>
#include <string_view>
#include <vector>

#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

// Bytes that libmdb's value-to-text conversion (mdb_col_to_string) reads
// from the block for a property of a fixed-size type, whatever size the
// record claims. Decimal is not converted (libmdb warns and goes on).
size_t FixedSize(uint8_t type) {
  switch (type) {
    case 0x01:
    case 0x02:
      return 1;  // Yes/No, Byte
    case 0x03:
      return 2;  // Integer
    case 0x04:
    case 0x06:
    case 0x12:
      return 4;  // Long, Single, and the 32-bit id of a multi-value field
    case 0x07:
    case 0x08:
      return 8;  // Double, Date/Time
    case 0x0F:
      return 16;  // GUID
    default:
      return 0;
  }
}

// A Currency property is converted from libmdb's page buffer instead of the
// block, at the value's offset in the block: an offset past that buffer's
// MDB_PGSIZE bytes reads outside it.
constexpr uint8_t kCurrency = 0x05;
constexpr size_t kCurrencySize = 8;
constexpr size_t kLibmdbPageBuffer = 4096;

using Names = std::vector<std::string_view>;  // the stored bytes of each name

// The list of property names: records of a 16-bit length and that many bytes.
std::string CheckNames(std::span<const uint8_t> list, Names* names) {
  size_t pos = 0;
  names->clear();
  while (pos < list.size()) {
    if (list.size() - pos < 2) return "a property name is cut short";
    const size_t length = Le16(list.data() + pos);
    pos += 2;
    if (length > list.size() - pos) return "a property name runs past its block";
    names->emplace_back(reinterpret_cast<const char*>(list.data() + pos), length);
    pos += length;
  }
  return "";
}

// One block of properties: a header with the block's name, then records of
// (16-bit length, type at +3, name index at +4, 16-bit data size at +6, data).
// libmdb keeps a block's values in a hash table by name and leaks both texts
// when a name comes twice, so a block may set each property once.
std::string CheckValues(std::span<const uint8_t> block, const Names& names) {
  std::set<std::string_view> seen;
  if (block.size() < 6) return "a property block is shorter than its header";
  size_t pos = 6 + Le16(block.data() + 4);
  if (pos > block.size()) return "a property block's name runs past the block";
  while (pos < block.size()) {
    if (block.size() - pos < 8) return "a property record is cut short";
    const uint8_t* r = block.data() + pos;
    const size_t length = Le16(r);
    const size_t name = Le16(r + 4);
    const size_t size = Le16(r + 6);
    if (name >= names.size() || pos + 8 + size > block.size()) return "";  // libmdb stops here.
    if (length == 0) return "a property record has length 0";
    if (pos + 8 + FixedSize(r[3]) > block.size()) return "a property value runs past its block";
    if (r[3] == kCurrency && pos + 8 + kCurrencySize > kLibmdbPageBuffer) {
      return "a Currency property lies beyond what libmdb can read";
    }
    if (!seen.insert(names[name]).second) return "a property block sets a property twice";
    pos += length;
  }
  return "";
}

}  // namespace

std::string CheckPropertyBlock(std::span<const uint8_t> block) {
  if (block.size() < 4 ||
      (std::memcmp(block.data(), "KKD", 4) != 0 && std::memcmp(block.data(), "MR2", 4) != 0)) {
    return "";  // Not a property block: libmdb reports it and goes on.
  }
  Names names;
  bool have_names = false;
  size_t pos = 4;
  while (pos < block.size()) {
    if (block.size() - pos < 6) return "a property chunk header is cut short";
    const size_t length = Le32(block.data() + pos);
    if (length < 6 || length > block.size() - pos) {
      return "a property chunk has length " + std::to_string(length);
    }
    const uint32_t type = Le16(block.data() + pos + 4);
    const auto body = block.subspan(pos + 6, length - 6);
    std::string problem;
    if (type == 0x80) {
      problem = CheckNames(body, &names);
      have_names = true;
    } else if (type <= 0x02 && have_names) {
      problem = CheckValues(body, names);
    }
    if (!problem.empty()) return problem;
    pos += length;
  }
  return "";
}

}  // namespace ktvcat
