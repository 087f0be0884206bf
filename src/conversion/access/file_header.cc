#include "conversion/access/file_header.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "conversion/access/page_file.h"
#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

constexpr size_t kMaskedStart = 0x18;
constexpr std::array<uint8_t, 4> kHeaderMaskKey = {0xC7, 0xDA, 0x39, 0x6B};
constexpr size_t kHeaderBytesNeeded = 0x100;

// XORs `data` with the RC4 key stream of `key`.
void ApplyRc4(std::span<const uint8_t> key, std::span<uint8_t> data) {
  std::array<uint8_t, 256> s;
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  uint8_t j = 0;
  for (int i = 0; i < 256; ++i) {
    j = static_cast<uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  uint8_t x = 0, y = 0;
  for (uint8_t& byte : data) {
    x = static_cast<uint8_t>(x + 1);
    y = static_cast<uint8_t>(y + s[x]);
    std::swap(s[x], s[y]);
    byte ^= s[static_cast<uint8_t>(s[x] + s[y])];
  }
}

[[noreturn]] void Fail(const std::string& path, const std::string& reason,
                       ErrorKind kind = ErrorKind::kOther) {
  throw ConversionError(OpenErrorPrefix(path) + reason, kind);
}

}  // namespace

std::string OpenErrorPrefix(const std::string& path) {
  return "cannot open the Access database \"" + path + "\": ";
}

FileHeader DecodeFileHeader(std::span<const uint8_t> page0, uint64_t file_size,
                            const std::string& path) {
  static constexpr char kJetMagic[] = "Standard Jet DB";
  static constexpr char kAceMagic[] = "Standard ACE DB";
  if (page0.size() < kHeaderBytesNeeded) {
    Fail(path,
         "the file is too short to be an Access database (" + std::to_string(file_size) + " bytes)",
         ErrorKind::kNotAccessFile);
  }
  const uint8_t* p = page0.data();
  const bool jet_magic = std::memcmp(p + 4, kJetMagic, sizeof kJetMagic) == 0;
  const bool ace_magic = std::memcmp(p + 4, kAceMagic, sizeof kAceMagic) == 0;
  if (p[0] != 0 || p[1] != 1 || p[2] != 0 || p[3] != 0 || (!jet_magic && !ace_magic)) {
    Fail(path, "not an Access database (the file does not start with an Access header)",
         ErrorKind::kNotAccessFile);
  }
  FileHeader header;
  // The version is the byte at 0x14. Access 2010 and later may set the bytes
  // after it (0x0103 is an Access 2010 file); libmdb, like Access, reads the
  // byte alone.
  const uint8_t version = p[0x14];
  switch (version) {
    case 0:
      header.format = AccessFormat::kJet3;
      break;
    case 1:
      header.format = AccessFormat::kJet4;
      break;
    case 2:
      header.format = AccessFormat::kAce12;
      break;
    case 3:
      header.format = AccessFormat::kAce14;
      break;
    case 4:
      header.format = AccessFormat::kAce15;
      break;
    case 5:
      header.format = AccessFormat::kAce16;
      break;
    case 6:
      header.format = AccessFormat::kAce17;
      break;
    default:
      Fail(path,
           "unknown Access file version " + std::to_string(version) +
               " (readable are 0 Jet 3, 1 Jet 4 and 2 to 6 ACE 12 to ACE 17, i.e. Access 97 "
               "to Access 2019)",
           ErrorKind::kNotAccessFile);
  }
  if ((header.format == AccessFormat::kJet3 || header.format == AccessFormat::kJet4) != jet_magic) {
    Fail(path, "not an Access database (the header's magic does not match its version)",
         ErrorKind::kNotAccessFile);
  }
  const bool jet3 = header.format == AccessFormat::kJet3;
  header.page_size = jet3 ? 2048 : 4096;

  // Unmask the header region.
  const size_t masked_size = jet3 ? 126 : 128;
  std::vector<uint8_t> clear(p, p + kMaskedStart + masked_size);
  ApplyRc4(kHeaderMaskKey, std::span(clear).subspan(kMaskedStart));
  const uint8_t* h = clear.data();

  if (file_size % header.page_size != 0) {
    Fail(path, "the file is truncated (its size, " + std::to_string(file_size) +
                   " bytes, is not a whole number of " + std::to_string(header.page_size) +
                   "-byte pages)");
  }
  header.page_count = file_size / header.page_size;
  // Page 2 holds the definition of the catalogue table.
  if (header.page_count < 3) {
    Fail(path, "the file is truncated (" + std::to_string(header.page_count) +
                   " pages, too few for the catalogue)");
  }

  header.code_page = Le16(h + 0x3C);
  const uint16_t lcid = Le16(h + (jet3 ? 0x3A : 0x6E));
  header.sort_order_lcid = lcid == 0 ? 1033 : lcid;
  header.sort_order_version = jet3 ? 0 : h[0x71];

  // The database password: Jet 3 keeps 20 bytes as they are; later formats
  // keep 40 bytes (UCS-2) masked again with the integer part of the creation date.
  const size_t password_size = jet3 ? 20 : 40;
  std::array<uint8_t, 4> date_mask = {0, 0, 0, 0};
  if (!jet3) {
    const double created = LeDouble(h + 0x72);
    if (std::isfinite(created) && created > -2147483648.0 && created < 2147483648.0) {
      const auto day = static_cast<uint32_t>(static_cast<int32_t>(std::floor(created)));
      for (int i = 0; i < 4; ++i) date_mask[i] = static_cast<uint8_t>(day >> (8 * i));
    }
  }
  bool has_password = false;
  for (size_t i = 0; i < password_size; ++i) {
    if ((h[0x42 + i] ^ date_mask[i % 4]) != 0) has_password = true;
  }
  if (has_password) Fail(path, "the database is password-protected", ErrorKind::kPasswordProtected);

  if (Le32(h + 0x3E) != 0) Fail(path, "the database is encrypted", ErrorKind::kPasswordProtected);
  return header;
}

std::string_view AccessFormatName(AccessFormat format) {
  switch (format) {
    case AccessFormat::kJet3:
      return "Jet 3";
    case AccessFormat::kJet4:
      return "Jet 4";
    case AccessFormat::kAce12:
      return "ACE 12";
    case AccessFormat::kAce14:
      return "ACE 14";
    case AccessFormat::kAce15:
      return "ACE 15";
    case AccessFormat::kAce16:
      return "ACE 16";
    case AccessFormat::kAce17:
      return "ACE 17";
  }
  return "unknown";
}

FileHeader ReadFileHeader(const std::string& path) {
  const PageFile file(path);  // Throws for missing, directory and unreadable files.
  return ReadFileHeader(file, path);
}

FileHeader ReadFileHeader(const PageFile& file, const std::string& path) {
  if (file.size() == 0) Fail(path, "the file is empty", ErrorKind::kNotAccessFile);
  std::vector<uint8_t> page0(std::min<uint64_t>(file.size(), 4096));
  file.ReadAt(0, page0);
  return DecodeFileHeader(page0, file.size(), path);
}

}  // namespace ktvcat
