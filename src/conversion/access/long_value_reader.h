// Reading of long values (memo and OLE Object) whole.
//
// A long value is stored in the row as a 12-byte header: a 32-bit length whose
// two top bits say where the data is (0x80: inline, right after the header;
// 0x40: in one row of a long-value page; 0: in a chain of such rows, each
// starting with the page/row pointer of the next), then the page/row pointer
// of the first row. The data is read here from the file itself, so values of
// any length come back whole, independently of libmdb's bind size.

#ifndef KTVCAT_CONVERSION_ACCESS_LONG_VALUE_READER_H_
#define KTVCAT_CONVERSION_ACCESS_LONG_VALUE_READER_H_

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "conversion/access/file_header.h"
#include "conversion/access/page_file.h"

namespace ktvcat {

class LongValueReader {
 public:
  // `file` and `header` must outlive the reader.
  LongValueReader(const PageFile& file, const FileHeader& header);

  // Replaces `*out` with the data of the long value whose stored field (header
  // and any inline data) is `field`. Throws ConversionError (without file or
  // column context; the caller adds it) when the field or its pages are
  // damaged, or when its chain of rows comes back to a row it has passed.
  void Read(std::span<const uint8_t> field, std::vector<uint8_t>* out);

  // Throws ConversionError unless the chain of rows of a multi-row long value
  // ends (a next pointer of 0) within a bounded number of rows, without a
  // loop. libmdb follows such chains to their end when it reads the
  // catalogue; Read() needs only the rows that hold the value's length.
  void CheckChainEnds(std::span<const uint8_t> field);

 private:
  // The bytes of row (pg_row & 0xff) of page (pg_row >> 8).
  std::span<const uint8_t> Row(uint32_t pg_row);

  const PageFile& file_;
  const FileHeader& header_;
  std::vector<uint8_t> page_;
  uint32_t cached_page_ = 0;
  std::unordered_set<uint32_t> chain_rows_;  // of the value being read
};

}  // namespace ktvcat

#endif  // KTVCAT_CONVERSION_ACCESS_LONG_VALUE_READER_H_
