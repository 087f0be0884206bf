// The facts of an Access file that its first page holds, read and checked
// before libmdb is allowed near the file.
//
// Page 0 of a Jet/ACE file starts with a magic, the format version byte at
// 0x14 (0 Jet 3, 1 Jet 4, 2 to 6 ACE 12, 14, 15, 16 and 17; every other value
// is refused, as libmdb refuses it), and a region from 0x18 that Access masks
// with a fixed RC4 key stream. The masked region holds the code page, the
// encryption key, the database password and the sort order. ReadFileHeader
// unmasks it and refuses every file that libmdb must not parse: missing,
// unreadable, empty, foreign, truncated, password-protected or encrypted.

#ifndef KTVCAT_CONVERSION_ACCESS_FILE_HEADER_H_
#define KTVCAT_CONVERSION_ACCESS_FILE_HEADER_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "conversion/access/page_file.h"

namespace ktvcat {

// The file format that the version byte names.
enum class AccessFormat { kJet3, kJet4, kAce12, kAce14, kAce15, kAce16, kAce17 };

// "Jet 3", "Jet 4", "ACE 12", ...
std::string_view AccessFormatName(AccessFormat format);

struct FileHeader {
  AccessFormat format = AccessFormat::kJet4;
  uint32_t page_size = 4096;
  uint64_t page_count = 0;
  uint32_t sort_order_lcid = 1033;
  // The sort order's version (the byte after the LCID; Jet 4 and later): 0
  // for Access 2000-2007's General, 1 for Access 2010's. 0 in Jet 3.
  uint8_t sort_order_version = 0;
  // Windows code page of Jet 3 text (0 when the file does not say).
  uint16_t code_page = 0;
};

// Reads and checks the header of the file at `path`. Throws ConversionError
// with a message that names the path and the reason when the file cannot be
// read as an unencrypted Access database without a password.
FileHeader ReadFileHeader(const std::string& path);

// The same for the file open as `file` (whose path is `path`).
FileHeader ReadFileHeader(const PageFile& file, const std::string& path);

// Decodes the header from the bytes of page 0 (at least 0x100 bytes) and the
// file size. Throws ConversionError, naming `path`, like ReadFileHeader.
FileHeader DecodeFileHeader(std::span<const uint8_t> page0, uint64_t file_size,
                            const std::string& path);

// The message prefix of every error about opening `path`.
std::string OpenErrorPrefix(const std::string& path);

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_FILE_HEADER_H_
