// The constants of the Jet 4 file format (Access 2000/2003) that mdbgen
// writes: page layout, table definition offsets, column type codes and the
// long-value flags. Names follow the structures as a reader sees them, so a
// reader and this writer can be checked against each other.

#ifndef KTVCAT_TOOLS_MDBGEN_JET4_FORMAT_H_
#define KTVCAT_TOOLS_MDBGEN_JET4_FORMAT_H_

#include <cstddef>
#include <cstdint>

namespace mdbgen::jet4 {

inline constexpr size_t kPageSize = 4096;

// Page types (first byte of every page).
inline constexpr uint8_t kPageDatabaseDefinition = 0x00;
inline constexpr uint8_t kPageData = 0x01;
inline constexpr uint8_t kPageTableDefinition = 0x02;
inline constexpr uint8_t kPageUsageBitmap = 0x05;

// Database definition page (page 0).
inline constexpr size_t kHeaderVersionOffset = 0x14;  // 32 bits; readers use the lowest byte
inline constexpr uint8_t kVersionJet4 = 1;
inline constexpr uint8_t kVersionAce12 = 2;  // ACE keeps the Jet 4 page layout
inline constexpr uint8_t kVersionAce17 = 6;
inline constexpr size_t kHeaderMaskedStart = 0x18;  // RC4-masked region
inline constexpr size_t kHeaderMaskedLength = 128;
inline constexpr uint32_t kHeaderMaskKey = 0x6b39dac7;  // fixed RC4 key, little-endian bytes
inline constexpr size_t kHeaderCodePageOffset = 0x3c;
inline constexpr size_t kHeaderDatabaseKeyOffset = 0x3e;  // 0: pages are not encrypted
inline constexpr size_t kHeaderPasswordOffset = 0x42;     // 40 bytes, masked by the creation date
inline constexpr size_t kHeaderPasswordLength = 40;
inline constexpr size_t kHeaderSortOrderOffset = 0x6e;
inline constexpr size_t kHeaderCreationDateOffset = 0x72;

// Data pages and long-value (LVAL) pages.
inline constexpr size_t kDataFreeSpaceOffset = 2;
inline constexpr size_t kDataOwnerOffset = 4;  // table definition page, or "LVAL"
inline constexpr size_t kDataRowCountOffset = 12;
inline constexpr size_t kDataRowOffsetsStart = 14;
inline constexpr size_t kMaxRowsPerPage = 255;  // row numbers are one byte in page pointers
inline constexpr size_t kMaxRowSize = kPageSize - kDataRowOffsetsStart - 2;
inline constexpr size_t kLongValueChunkSize = 4072;  // data bytes per chained LVAL page

// The flags in the top bits of a row's offset entry.
inline constexpr uint16_t kRowOffsetMask = 0x1fff;
// A deleted row; also set on the bytes of a moved row at their new place,
// which readers reach through the pointer only.
inline constexpr uint16_t kRowDeleted = 0x8000;
// A moved row: its place holds a pointer to its bytes on another page.
inline constexpr uint16_t kRowMoved = 0x4000;
// The pointer of a moved row: the row number (1 byte), then the page number
// (3 bytes, little-endian).
inline constexpr size_t kMovedRowPointerSize = 4;

// Index pages: node pages (0x03) above leaf pages (0x04). The entry mask
// has a bit per byte of the entry area; a set bit marks where an entry ends
// (and the next begins). Page numbers in index pages are big-endian.
inline constexpr uint8_t kPageIndexNode = 0x03;
inline constexpr uint8_t kPageIndexLeaf = 0x04;
inline constexpr size_t kIndexFreeSpaceOffset = 2;
inline constexpr size_t kIndexOwnerOffset = 4;  // the table definition page
inline constexpr size_t kIndexPreviousPageOffset = 12;
inline constexpr size_t kIndexNextPageOffset = 16;
inline constexpr size_t kIndexTailPageOffset = 20;
inline constexpr size_t kIndexPrefixLengthOffset = 24;
inline constexpr size_t kIndexEntryMaskOffset = 0x1b;
inline constexpr size_t kIndexEntriesStart = 0x1e0;
inline constexpr uint8_t kIndexKeyValue = 0x7f;      // ascending; a value follows
inline constexpr uint8_t kIndexKeyNull = 0x00;       // ascending NULL: no value follows
inline constexpr size_t kIndexRowPointerSize = 4;    // 3-byte page, 1-byte row
inline constexpr size_t kIndexChildPointerSize = 4;  // node entries: the child page

// Long values (Memo, OLE) in a row: a 12-byte header, then inline data.
inline constexpr size_t kLongValueHeaderSize = 12;
inline constexpr uint32_t kLongValueInline = 0x80000000;
inline constexpr uint32_t kLongValueSinglePage = 0x40000000;
inline constexpr size_t kMaxInlineLongValue = 64;  // longer values go to LVAL pages

// Table definition (TDEF) pages.
inline constexpr size_t kTdefNextPageOffset = 4;
inline constexpr size_t kTdefLengthOffset = 8;
inline constexpr size_t kTdefMagicOffset = 12;
inline constexpr size_t kTdefRowCountOffset = 16;
inline constexpr size_t kTdefAutonumberFlagOffset = 24;
inline constexpr size_t kTdefTableTypeOffset = 40;
inline constexpr size_t kTdefMaxColumnsOffset = 41;
inline constexpr size_t kTdefVarColumnsOffset = 43;
inline constexpr size_t kTdefColumnCountOffset = 45;
inline constexpr size_t kTdefIndexCountOffset = 47;
inline constexpr size_t kTdefRealIndexCountOffset = 51;
inline constexpr size_t kTdefUsageMapOffset = 55;
inline constexpr size_t kTdefFreeMapOffset = 59;
inline constexpr size_t kTdefColumnsStart = 63;
inline constexpr size_t kTdefColumnEntrySize = 25;
inline constexpr size_t kTdefContinuationHeader = 8;  // bytes before the data on later TDEF pages
inline constexpr uint32_t kTdefMagic = 1625;

// Indexes in a table definition: before the columns, 12 bytes per physical
// index (its entry count at byte 4); after the column names, 52 bytes per
// physical index, 28 per logical index, then the logical indexes' names.
inline constexpr size_t kTdefIndexCountRecordSize = 12;
inline constexpr size_t kTdefIndexEntryCountOffset = 4;
inline constexpr size_t kRealIndexSize = 52;
inline constexpr uint32_t kRealIndexMagic = 0x0783;   // the first 4 bytes, as Access writes them
inline constexpr size_t kRealIndexColumnsOffset = 4;  // 10 x (2-byte column number, 1-byte order)
inline constexpr size_t kRealIndexMaxColumns = 10;
inline constexpr uint16_t kRealIndexNoColumn = 0xffff;
inline constexpr uint8_t kRealIndexAscending = 0x01;
inline constexpr size_t kRealIndexUsageMapOffset = 34;
inline constexpr size_t kRealIndexRootOffset = 38;
inline constexpr size_t kRealIndexFlagsOffset = 46;
inline constexpr uint8_t kIndexFlagUnique = 0x01;
inline constexpr uint8_t kIndexFlagRequired = 0x08;
inline constexpr uint8_t kIndexFlagAccess2000 = 0x80;  // set on every index Access 2000 writes
inline constexpr size_t kLogicalIndexSize = 28;
inline constexpr size_t kLogicalIndexNumberOffset = 4;
inline constexpr size_t kLogicalIndexRealOffset = 8;           // the physical index it uses
inline constexpr size_t kLogicalIndexRelatedIndexOffset = 13;  // -1: not a foreign key
inline constexpr size_t kLogicalIndexCascadeOffset = 21;       // updates, then deletes
inline constexpr uint8_t kLogicalIndexNoCascade = 0x04;        // as Access writes it
inline constexpr size_t kLogicalIndexTypeOffset = 23;
inline constexpr uint8_t kIndexTypeNormal = 0x00;
inline constexpr uint8_t kIndexTypePrimary = 0x01;
inline constexpr uint8_t kTableTypeUser = 0x4e;
inline constexpr uint8_t kTableTypeSystem = 0x53;

// Column entry offsets inside a TDEF column record.
inline constexpr size_t kColType = 0;
inline constexpr size_t kColMagic = 1;
inline constexpr size_t kColNumber = 5;
inline constexpr size_t kColVarIndex = 7;
inline constexpr size_t kColRowNumber = 9;
inline constexpr size_t kColSortOrder = 11;  // Decimal: precision at 11, scale at 12
inline constexpr size_t kColFlags = 15;
inline constexpr size_t kColExtFlags = 16;
inline constexpr size_t kColFixedOffset = 21;
inline constexpr size_t kColLength = 23;

inline constexpr uint8_t kColFlagFixed = 0x01;
inline constexpr uint8_t kColFlagNullable = 0x02;
inline constexpr uint8_t kColExtCompressedUnicode = 0x01;
inline constexpr uint8_t kColExtCalculated = 0xc0;  // Access 2010 calculated field

// The wrapper of a calculated field's stored value.
inline constexpr size_t kCalculatedLengthOffset = 16;  // 32-bit length of the value
inline constexpr size_t kCalculatedDataOffset = 20;
inline constexpr size_t kCalculatedExtraBytes = 23;  // wrapper bytes around the value

// Column type codes.
inline constexpr uint8_t kTypeBoolean = 0x01;
inline constexpr uint8_t kTypeByte = 0x02;
inline constexpr uint8_t kTypeInteger = 0x03;
inline constexpr uint8_t kTypeLong = 0x04;
inline constexpr uint8_t kTypeCurrency = 0x05;
inline constexpr uint8_t kTypeSingle = 0x06;
inline constexpr uint8_t kTypeDouble = 0x07;
inline constexpr uint8_t kTypeDateTime = 0x08;
inline constexpr uint8_t kTypeBinary = 0x09;
inline constexpr uint8_t kTypeText = 0x0a;
inline constexpr uint8_t kTypeOle = 0x0b;
inline constexpr uint8_t kTypeMemo = 0x0c;
inline constexpr uint8_t kTypeGuid = 0x0f;
inline constexpr uint8_t kTypeNumeric = 0x10;
inline constexpr uint8_t kTypeComplex = 0x12;  // attachment or multi-value (Access 2007)
inline constexpr uint8_t kTypeBigInt = 0x13;   // Large Number (Access 2016 and later)

// Usage maps: type 0 holds the bitmap inline after a start page; type 1
// lists pages of type 0x05 that each map (kPageSize - 4) * 8 pages.
inline constexpr uint8_t kUsageMapInline = 0x00;
inline constexpr uint8_t kUsageMapReference = 0x01;
inline constexpr size_t kInlineMapBitmapBytes = 64;
inline constexpr size_t kReferenceMapEntries = 17;
inline constexpr size_t kUsageMapRowSize = 5 + kInlineMapBitmapBytes;  // both types
inline constexpr size_t kPagesPerBitmapPage = (kPageSize - 4) * 8;

// MSysObjects.
inline constexpr uint32_t kCatalogPage = 2;
inline constexpr int32_t kTablesContainerId = 0x0F000001;
inline constexpr int32_t kDatabasesContainerId = 0x0F000002;
inline constexpr int32_t kRelationshipsContainerId = 0x0F000003;
inline constexpr int32_t kRootContainerId = 0x0F000000;
inline constexpr int16_t kObjectTypeTable = 1;
inline constexpr int16_t kObjectTypeContainer = 3;
inline constexpr uint32_t kSystemObjectFlag = 0x80000000;

}  // namespace mdbgen::jet4

#endif  // KTVCAT_TOOLS_MDBGEN_JET4_FORMAT_H_
