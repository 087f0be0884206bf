/*
 * Drives the writing of one database file from its first page to the last. BeginTable, AddRow and
 * Commit work on a single open TableWriter; FinishTable closes it and records its name and
 * definition page in finished_, from which Commit builds the catalogue. All tables share one
 * PageFile and one set of usage maps, so the maps can be flushed only after the catalogue, itself
 * a table, is finished. Page 0 is reserved at the start but written last, just before the file is
 * committed.
 */
#include "mdbgen/database_writer.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "mdbgen/jet4_format.h"

namespace mdbgen {
namespace {

// Pages 0 to 2 are fixed: the definition page, the first usage-map page and
// the catalogue's table definition.
constexpr uint32_t kFirstMapPage = 1;

// The creation date written into every file (an OLE date: 2000-01-01).
constexpr double kCreationDate = 36526.0;
// The same day as kCreationDate, in the text form that date columns take; keep the two in step.
constexpr const char* kObjectDate = "2000-01-01T00:00:00";

// Standard RC4 with the four bytes of key_value as the key. The keystream is XORed into the data
// in place, so a second call with the same key restores the original. The uint8_t casts supply the
// modulo 256 that the algorithm needs.
void Rc4Mask(uint8_t* data, size_t length, uint32_t key_value) {
  std::array<uint8_t, 4> key{};
  Put32(key.data(), key_value);
  std::array<uint8_t, 256> s{};
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + key[i % 4]);
    std::swap(s[i], s[j]);
  }
  uint8_t x = 0;
  uint8_t y = 0;
  for (size_t n = 0; n < length; ++n) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    data[n] ^= s[static_cast<uint8_t>(s[x] + s[y])];
  }
}

uint16_t CodePageFor(uint32_t lcid) {
  // The low ten bits of an LCID are its primary language: 1041 (0x411) gives 0x11, Japanese, and
  // so 932. Chinese needs the full LCID, as Taiwan, Hong Kong and Macau use the traditional code
  // page 950 and the others 936. 1033 (0x409) falls through to 1252.
  switch (lcid & 0x3ff) {
    case 0x04:
      return (lcid == 1028 || lcid == 3076 || lcid == 5124) ? 950 : 936;
    case 0x11:
      return 932;
    case 0x12:
      return 949;
    default:
      return 1252;
  }
}

// CatalogueRow fills these fifteen columns by position, so a change in the order or number here
// must be made there too. The default size of 50 has no effect on the layout, since only Text
// reads it and both Text columns pass 255.
std::vector<ColumnSpec> CatalogueColumns() {
  auto column = [](const char* name, ColumnKind kind, int size = 50) {
    ColumnSpec c;
    c.name = name;
    c.kind = kind;
    c.size = size;
    return c;
  };
  return {
      column("Id", ColumnKind::kLongInteger),      column("ParentId", ColumnKind::kLongInteger),
      column("Name", ColumnKind::kText, 255),      column("Type", ColumnKind::kInteger),
      column("DateCreate", ColumnKind::kDateTime), column("DateUpdate", ColumnKind::kDateTime),
      column("Flags", ColumnKind::kLongInteger),   column("Database", ColumnKind::kMemo),
      column("Connect", ColumnKind::kMemo),        column("ForeignName", ColumnKind::kText, 255),
      column("RmtInfoLong", ColumnKind::kOle),     column("Lv", ColumnKind::kOle),
      column("LvProp", ColumnKind::kOle),          column("LvModule", ColumnKind::kOle),
      column("LvExtra", ColumnKind::kOle)};
}

std::vector<nlohmann::json> CatalogueRow(int64_t id, int64_t parent, const std::string& name,
                                         int type, int64_t flags) {
  using nlohmann::json;
  return {id,      parent,  name,    type,    kObjectDate, kObjectDate, flags,  nullptr,
          nullptr, nullptr, nullptr, nullptr, nullptr,     nullptr,     nullptr};
}

}  // namespace

Page DatabaseDefinitionPage(uint32_t sort_order_lcid, uint32_t format_version,
                            uint8_t sort_order_version) {
  Page page{};
  page[0] = jet4::kPageDatabaseDefinition;
  page[1] = 0x01;
  // Only the lowest byte selects the signature, while the whole format_version is stored below.
  const bool ace = (format_version & 0xff) >= jet4::kVersionAce12;
  // Both signatures are 15 characters long, so 16 bytes include the terminating zero.
  std::memcpy(&page[4], ace ? "Standard ACE DB" : "Standard Jet DB", 16);
  Put32(&page[jet4::kHeaderVersionOffset], format_version);
  // The masked region, as Access writes it for a new database.
  static constexpr uint8_t kMaskedStart[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                             0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                             0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
  std::memcpy(&page[jet4::kHeaderMaskedStart], kMaskedStart, sizeof(kMaskedStart));
  Put16(&page[jet4::kHeaderCodePageOffset], CodePageFor(sort_order_lcid));
  Put32(&page[jet4::kHeaderDatabaseKeyOffset], 0);
  // An empty password is stored as the mask alone: the whole days of the
  // creation date, repeated.
  const auto days = static_cast<uint32_t>(kCreationDate);
  for (size_t i = 0; i < jet4::kHeaderPasswordLength; i += 4) {
    Put32(&page[jet4::kHeaderPasswordOffset + i], days);
  }
  page[0x6a] = 0xaa;
  page[0x6b] = 0x21;
  // The LCID fills the low 16 bits and the version the top byte: 1033 with version 1 gives
  // 0x01000409.
  Put32(&page[jet4::kHeaderSortOrderOffset],
        (sort_order_lcid & 0xffff) | (static_cast<uint32_t>(sort_order_version) << 24));
  std::memcpy(&page[jet4::kHeaderCreationDateOffset], &kCreationDate, 8);
  // Must run after the fields inside the region are filled in; anything written there later would
  // be left unmasked. The trailer starts right behind the region and stays plain.
  Rc4Mask(&page[jet4::kHeaderMaskedStart], jet4::kHeaderMaskedLength, jet4::kHeaderMaskKey);
  static constexpr uint8_t kTrailer[] = {0x54, 0x06, 0x00, 0x00, '4', '.', '0', 0x00};
  std::memcpy(&page[jet4::kHeaderMaskedStart + jet4::kHeaderMaskedLength], kTrailer,
              sizeof(kTrailer));
  return page;
}

// file_ is declared before maps_ in the class and so is constructed first, which maps_ relies on
// because it is given file_.
DatabaseWriter::DatabaseWriter(const std::string& path, uint32_t sort_order_lcid,
                               uint32_t format_version, uint8_t sort_order_version)
    : lcid_(sort_order_lcid),
      format_version_(format_version),
      sort_order_version_(sort_order_version),
      file_(path),
      maps_(file_, kFirstMapPage) {
  if (sort_order_lcid == 0 || sort_order_lcid > 0xffff) {
    throw std::runtime_error("sort order " + std::to_string(sort_order_lcid) +
                             " is not a Windows LCID");
  }
  const uint32_t version = format_version & 0xff;
  if (version < jet4::kVersionJet4 || version > jet4::kVersionAce17) {
    throw std::runtime_error("format version " + std::to_string(format_version) +
                             " is not one mdbgen writes (1 Jet 4, 2 to 6 ACE 12 to 17)");
  }
  file_.Allocate(3);  // pages 0, 1 and 2
}

void DatabaseWriter::BeginTable(const std::string& name, const std::vector<ColumnSpec>& columns,
                                const std::vector<IndexSpec>& indexes, const TableShape& shape) {
  // Closing the previous table first puts its name into finished_, so the duplicate check below
  // covers it as well. It stays finished even if the new table is then refused.
  FinishTable();
  // Folds ASCII letters only, so "Orders" and "ORDERS" clash, while accented letters must match
  // exactly.
  auto lower = [](std::string s) {
    for (char& c : s) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
  };
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (lower(name).rfind("msys", 0) == 0) {
    throw std::runtime_error("table '" + name + "': names starting with MSys are reserved");
  }
  for (const Entry& entry : finished_) {
    if (lower(entry.name) == lower(name)) {
      throw std::runtime_error("table '" + name + "': the name is used twice");
    }
  }
  table_ = std::make_unique<TableWriter>(file_, name, columns, lcid_, false, std::nullopt, indexes,
                                         shape);
}

void DatabaseWriter::AddRow(std::span<const nlohmann::json> values) {
  if (!table_) throw std::logic_error("AddRow before BeginTable");
  table_->AddRow(values);
}

// Does nothing when no table is open, so BeginTable and Commit can call it freely. The name and
// page are copied out before the writer is destroyed.
void DatabaseWriter::FinishTable() {
  if (!table_) return;
  table_->Finish(maps_);
  finished_.push_back({table_->name(), table_->definition_page()});
  table_.reset();
}

void DatabaseWriter::Commit() {
  FinishTable();
  TableWriter catalogue(file_, "MSysObjects", CatalogueColumns(), lcid_, true, jet4::kCatalogPage);
  // Flags is a Long Integer column, whose encoder refuses values above 2147483647. Going through
  // int32_t turns a flag with the top bit set into the negative number with the same 32 bits.
  const auto system = static_cast<int64_t>(static_cast<int32_t>(jet4::kSystemObjectFlag));
  catalogue.AddRow(CatalogueRow(jet4::kTablesContainerId, jet4::kRootContainerId, "Tables",
                                jet4::kObjectTypeContainer, system));
  catalogue.AddRow(CatalogueRow(jet4::kDatabasesContainerId, jet4::kRootContainerId, "Databases",
                                jet4::kObjectTypeContainer, system));
  catalogue.AddRow(CatalogueRow(jet4::kRelationshipsContainerId, jet4::kRootContainerId,
                                "Relationships", jet4::kObjectTypeContainer, system));
  catalogue.AddRow(CatalogueRow(jet4::kCatalogPage, jet4::kTablesContainerId, "MSysObjects",
                                jet4::kObjectTypeTable, system));
  for (const Entry& entry : finished_) {
    // A table's catalogue Id is the page number of its definition, as in the MSysObjects entry
    // above.
    catalogue.AddRow(CatalogueRow(entry.definition_page, jet4::kTablesContainerId, entry.name,
                                  jet4::kObjectTypeTable, 0));
  }
  catalogue.Finish(maps_);
  maps_.Flush();
  file_.Write(0, DatabaseDefinitionPage(lcid_, format_version_, sort_order_version_));
  file_.Commit();
}

}  // namespace mdbgen
