#include "conversion/access/table_scan_check.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

constexpr uint8_t kDataPage = 0x01;
constexpr uint32_t kNotHereFlag = 0x4000;  // deleted (with 0x8000), or moved to another page
constexpr size_t kPagesNamed = 3;

uint64_t HashOf(std::span<const uint8_t> bytes) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

TableScanCheck::TableScanCheck(const PageFile& file, const FileHeader& header,
                               uint32_t definition_page, int64_t recorded_rows,
                               std::string error_prefix, RowLayout layout)
    : file_(file),
      header_(header),
      definition_page_(definition_page),
      recorded_rows_(recorded_rows),
      error_prefix_(std::move(error_prefix)),
      layout_(std::move(layout)) {}

void TableScanCheck::Fail(const std::string& why) const {
  throw ConversionError(error_prefix_ + why + " (the file is damaged)", ErrorKind::kSourceDamaged);
}

void TableScanCheck::LiveRows(uint32_t page, std::span<const uint8_t> bytes,
                              std::vector<uint16_t>* live) const {
  const size_t rco = header_.format == AccessFormat::kJet3 ? 8 : 12;
  const uint32_t rows = Le16(bytes.data() + rco);
  if (rco + 2 + 2 * static_cast<size_t>(rows) > bytes.size()) {
    Fail("page " + std::to_string(page) + " lists " + std::to_string(rows) +
         " rows, more than a page holds");
  }
  live->clear();
  for (uint32_t row = 0; row < rows; ++row) {
    if ((Le16(bytes.data() + rco + 2 + 2 * row) & kNotHereFlag) == 0) {
      live->push_back(static_cast<uint16_t>(row));
    }
  }
}

void TableScanCheck::EnterPage(uint32_t page, std::span<const uint8_t> bytes) {
  page_ = page;
  LiveRows(page, bytes, &live_rows_);
  if (const std::string why = RowOffsetsProblem(bytes, header_.format == AccessFormat::kJet3);
      !why.empty()) {
    Fail("page " + std::to_string(page) + ", " + why);
  }
  for (const uint16_t row : live_rows_) {
    if (const std::string why = RowShapeProblem(bytes, row, layout_); !why.empty()) {
      Fail("page " + std::to_string(page) + ", " + why);
    }
  }
  next_live_ = 0;
  pages_read_.insert(page);
  const auto [earlier, added] = page_by_hash_.emplace(HashOf(bytes), page);
  if (added) return;
  std::vector<uint8_t> other(bytes.size());
  file_.ReadAt(static_cast<uint64_t>(earlier->second) * header_.page_size, other);
  if (std::equal(other.begin(), other.end(), bytes.begin(), bytes.end())) {
    Fail("its page " + std::to_string(page) + " holds the same bytes as its page " +
         std::to_string(earlier->second) + ": a copy, whose rows would be read twice");
  }
}

void TableScanCheck::LeavePage() {
  if (next_live_ < live_rows_.size()) {
    Fail("libmdb cannot decode row " + std::to_string(live_rows_[next_live_]) + " of page " +
         std::to_string(page_) + ", so the row would be left out");
  }
}

void TableScanCheck::RowRead(uint32_t page, uint32_t row, std::span<const uint8_t> page_bytes) {
  if (page != page_) {
    if (page_ != 0) LeavePage();
    EnterPage(page, page_bytes);
  }
  if (next_live_ < live_rows_.size() && live_rows_[next_live_] < row) {
    LeavePage();  // a live row before this one was passed over
  }
  if (next_live_ < live_rows_.size() && live_rows_[next_live_] == row) ++next_live_;
  ++rows_read_;
}

std::string TableScanCheck::WhyPageGaveNoRows(uint32_t page, std::vector<uint8_t>* buffer) const {
  buffer->resize(header_.page_size);
  if (page == 0 || page >= header_.page_count) {
    return "page " + std::to_string(page) + ", listed among its data pages, lies beyond the file";
  }
  file_.ReadAt(static_cast<uint64_t>(page) * header_.page_size, *buffer);
  if ((*buffer)[0] != kDataPage || Le32(buffer->data() + 4) != definition_page_) {
    return "page " + std::to_string(page) +
           ", listed among its data pages, is zeroed or belongs to something else";
  }
  std::vector<uint16_t> rows;
  LiveRows(page, *buffer, &rows);
  const size_t live = rows.size();
  if (live == 0) return "";
  return "libmdb cannot decode any of the " + std::to_string(live) + " rows of page " +
         std::to_string(page);
}

void TableScanCheck::ScanEnded(const std::function<std::vector<uint32_t>()>& listed_pages) {
  if (page_ != 0) LeavePage();
  if (recorded_rows_ < 0 || rows_read_ == recorded_rows_) return;
  std::string why = "its definition records " + std::to_string(recorded_rows_) +
                    " rows, but a full read finds " + std::to_string(rows_read_);
  std::vector<std::string> pages;
  std::vector<uint8_t> buffer;
  for (const uint32_t page : listed_pages()) {
    if (pages_read_.count(page) != 0) continue;
    std::string reason = WhyPageGaveNoRows(page, &buffer);
    if (!reason.empty()) pages.push_back(std::move(reason));
  }
  for (size_t i = 0; i < std::min(pages.size(), kPagesNamed); ++i) {
    why += (i == 0 ? ": " : "; ") + pages[i];
  }
  if (pages.size() > kPagesNamed) {
    why += "; and " + std::to_string(pages.size() - kPagesNamed) + " more pages";
  }
  throw ConversionError(
      error_prefix_ + why + " (the file is damaged; Access's Compact and Repair may mend it)",
      ErrorKind::kSourceDamaged);
}

}  // namespace ktvcat
