/*
 * Follows a scan of one table and compares the rows the reader delivers with what the table's
 * pages hold. RowRead takes each delivered row; on a change of page it closes the old page with
 * LeavePage and checks the new one with EnterPage, so rows must arrive page by page and in
 * ascending order within a page. ScanEnded closes the last page and compares the total with the
 * recorded count, turning to DisagreeingCount only when they differ. Facts about the whole table,
 * such as its page list and the targets of moved rows, are computed at first need and kept.
 */
#include "conversion/access/table_scan_check.h"

#include <algorithm>
#include <unordered_map>

#include "conversion/access/index_entry_count.h"
#include "conversion/access/jet_format.h"
#include "conversion/base/error.h"
#include "conversion/base/little_endian.h"

namespace ktvcat {
namespace {

// Limits how many pages an error spells out: with five bad pages, three are named and the text
// ends in "and 2 more pages".
constexpr size_t kPagesNamed = 3;

std::string PageRow(uint32_t page, uint32_t row) {
  return "page " + std::to_string(page) + ", row " + std::to_string(row);
}

}  // namespace

// The page list is passed as a function and not called here, so a scan that never needs the list
// does not pay for it. A negative recorded_rows switches off the count comparison in ScanEnded.
TableScanCheck::TableScanCheck(const PageFile& file, const FileHeader& header,
                               uint32_t definition_page, int64_t recorded_rows,
                               std::string error_prefix, TableRowLayout layout,
                               std::vector<IndexFacts> indexes,
                               std::function<std::vector<uint32_t>()> listed_pages)
    : file_(file),
      header_(header),
      definition_page_(definition_page),
      recorded_rows_(recorded_rows),
      error_prefix_(std::move(error_prefix)),
      layout_(std::move(layout)),
      indexes_(std::move(indexes)),
      list_pages_(std::move(listed_pages)) {}

void TableScanCheck::Fail(const std::string& why) const {
  throw ConversionError(error_prefix_ + why + " (the file is damaged)", ErrorKind::kSourceDamaged);
}

// Sorted once when first fetched, because CheckMovedRow and the census look pages up with a binary
// search.
const std::vector<uint32_t>& TableScanCheck::ListedPages() {
  if (!listed_pages_) {
    listed_pages_ = list_pages_();
    std::sort(listed_pages_->begin(), listed_pages_->end());
  }
  return *listed_pages_;
}

// Follows the pointer a moved row left behind and fails unless it ends at a row that the scan can
// find there: on a listed page, owned by this table, within its row table, and flagged as moved
// here with bytes of its own.
void TableScanCheck::CheckMovedRow(uint32_t page, uint32_t row, uint32_t pointer) {
  const uint32_t target = jet::PointerPage(pointer);
  const uint32_t target_row = jet::PointerRow(pointer);
  const std::string moved = PageRow(page, row) + " is damaged: it was moved to row " +
                            std::to_string(target_row) + " of page " + std::to_string(target);
  const std::vector<uint32_t>& listed = ListedPages();
  if (!std::binary_search(listed.begin(), listed.end(), target)) {
    Fail(moved + ", which is not one of the table's pages");
  }
  // Read into a buffer of its own, because EnterPage is still walking the rows of the page that
  // holds the pointer.
  other_page_.resize(header_.page_size);
  file_.ReadAt(static_cast<uint64_t>(target) * header_.page_size, other_page_);
  const jet::DataPage data(other_page_, jet::FormatOf(header_.format));
  if (!data.is_data() || data.is_long_value() || data.owner() != definition_page_) {
    Fail(moved + ", which is not a data page of the table");
  }
  if (!data.ok() || target_row >= data.row_count()) {
    Fail(moved + ", which holds no such row");
  }
  const jet::RowEntry entry = data.Entry(target_row);
  if (!entry.moved_here() || !data.PlaceProblem(entry).empty() || entry.size() == 0) {
    Fail(moved + ", where no row moved from another page lies");
  }
}

// Calls `visit(page, data, bytes)` for each listed page that is a sound data
// page of this table, read from the file.
template <typename Visit>
void TableScanCheck::ForEachOwnPage(Visit&& visit) {
  const jet::Format& format = jet::FormatOf(header_.format);
  // Local to each call and overwritten for each page, so a visitor must not keep the span or the
  // DataPage. Every call reads the listed pages again, which is why the callers that need a result
  // repeatedly cache it.
  std::vector<uint8_t> buffer(header_.page_size);
  for (const uint32_t page : ListedPages()) {
    if (page == 0 || page >= header_.page_count) continue;
    file_.ReadAt(static_cast<uint64_t>(page) * header_.page_size, buffer);
    const jet::DataPage data(buffer, format);
    if (!data.is_data() || data.owner() != definition_page_ || !data.ok()) continue;
    visit(page, data, std::span<const uint8_t>(buffer));
  }
}

// Collects the pointers of the moved rows in their stored form, page number above the low 8 bits
// and row number in them. A row can thus be looked up as page << 8 | row: row 3 of page 5 is
// 0x503.
const std::unordered_set<uint32_t>& TableScanCheck::MovedRowTargets() {
  if (moved_row_targets_) return *moved_row_targets_;
  std::unordered_set<uint32_t> targets;
  std::unordered_map<uint32_t, uint32_t> source_of;  // target -> page << 8 | row of the pointer
  ForEachOwnPage([&](uint32_t page, const jet::DataPage& data, std::span<const uint8_t> bytes) {
    for (uint32_t row = 0; row < data.row_count(); ++row) {
      const jet::RowEntry entry = data.Entry(row);
      // An entry that lies outside the row area or is too short has no pointer to read. It is
      // skipped here and reported by the row table checks of EnterPage and WhyPageGaveNoRows.
      if (!entry.moved_away() || !data.PlaceProblem(entry).empty() ||
          entry.size() < jet::kRowPointerSize) {
        continue;
      }
      const uint32_t target = Le32(bytes.data() + entry.start);
      // When the target is already present, emplace leaves the earlier source in place, so the
      // message can name both rows.
      const auto [it, added] = source_of.emplace(target, page << 8 | row);
      if (!added) {
        Fail(PageRow(it->second >> 8, it->second & 0xff) + " and " + PageRow(page, row) +
             " were both moved to row " + std::to_string(jet::PointerRow(target)) + " of page " +
             std::to_string(jet::PointerPage(target)) + ", which would be read twice");
      }
      targets.insert(target);
    }
  });
  moved_row_targets_ = std::move(targets);
  return *moved_row_targets_;
}

// Decides whether the bytes at this place count as a row of the table. The flags are tested first;
// only a row flagged as moved here makes the two calls below, whose first use reads all listed
// pages. Deleted rows and rows moved away give false, and so does an empty copy that no pointer
// reaches.
bool TableScanCheck::ReadHere(uint32_t page, uint32_t row, const jet::RowEntry& entry) {
  if (entry.never_moved()) return true;
  if (!entry.moved_here()) return false;
  if (MovedRowTargets().count(page << 8 | row) != 0) return true;
  return entry.size() != 0 && UnreachedCopiesAreRows();
}

// Decides once for the whole table whether moved copies without a pointer are rows. It tests the
// entry flags itself instead of asking ReadHere, which calls this method.
bool TableScanCheck::UnreachedCopiesAreRows() {
  if (unreached_copies_are_rows_) return *unreached_copies_are_rows_;
  const std::unordered_set<uint32_t>& targets = MovedRowTargets();
  int64_t reached = 0, unreached = 0;
  ForEachOwnPage([&](uint32_t page, const jet::DataPage& data, std::span<const uint8_t>) {
    for (uint32_t row = 0; row < data.row_count(); ++row) {
      const jet::RowEntry entry = data.Entry(row);
      // A moved row is counted at its pointer and not at its target, so it adds one and not two.
      reached += entry.never_moved() || entry.moved_away();
      unreached += entry.moved_here() && entry.size() != 0 && targets.count(page << 8 | row) == 0;
    }
  });
  // The indexes first (Access updates them with every write), then the
  // definition's count; with neither counting the copies they are left out.
  std::optional<bool> rows;
  // With 100 reached rows and 4 unreached copies, an index of 104 entries says the copies are rows
  // and one of 100 says they are not. One of 97 entries, or one that cannot be counted, decides
  // nothing and the next is asked.
  for (const IndexFacts& index : indexes_) {
    if (index.ignores_nulls || rows) continue;
    const std::optional<int64_t> entries = CountIndexEntries(file_, header_, index.first_page);
    if (entries && *entries == reached + unreached) rows = true;
    if (entries && *entries == reached) rows = false;
  }
  if (!rows) rows = recorded_rows_ == reached + unreached;
  unreached_copies_are_rows_ = *rows;
  return *rows;
}

// Checks a page before its first row is accepted and records which rows the reader has to deliver
// from it.
void TableScanCheck::EnterPage(uint32_t page, std::span<const uint8_t> bytes) {
  // The set also tells DisagreeingCount which listed pages the scan never entered.
  if (!pages_read_.insert(page).second) {
    Fail("the scan comes back to its page " + std::to_string(page) +
         ", whose rows it would read twice");
  }
  page_ = page;
  const jet::Format& format = jet::FormatOf(header_.format);
  const jet::DataPage data(bytes, format);
  if (!data.ok()) Fail("page " + std::to_string(page) + " " + data.why());
  if (const std::string why = RowOffsetsProblem(bytes, format.jet3); !why.empty()) {
    Fail("page " + std::to_string(page) + ", " + why);
  }
  live_rows_.clear();
  left_out_.clear();
  for (uint32_t row = 0; row < data.row_count(); ++row) {
    const jet::RowEntry entry = data.Entry(row);
    if (entry.read_in_place() && !ReadHere(page, row, entry)) {
      left_out_.push_back(static_cast<uint16_t>(row));  // a copy no pointer reaches
    } else if (entry.read_in_place()) {
      // Filled in ascending row order, which RowRead relies on when it compares the next expected
      // row with the delivered one.
      live_rows_.push_back(static_cast<uint16_t>(row));
      if (const std::string why = RowShapeProblem(bytes, row, layout_); !why.empty()) {
        Fail("page " + std::to_string(page) + ", " + why);
      }
    } else if (entry.moved_away()) {
      // RowOffsetsProblem has already established that a moved row lies inside the page and has
      // room for the 4-byte pointer, so it must run before this read.
      CheckMovedRow(page, row, Le32(bytes.data() + entry.start));
    }
  }
  next_live_ = 0;
}

// Fails if a live row of the page has not been delivered. An empty row that was never moved ends
// here too: RowShapeProblem lets it pass, but it is on the live list and libmdb passes over it.
void TableScanCheck::LeavePage() {
  if (next_live_ < live_rows_.size()) {
    Fail("libmdb cannot decode row " + std::to_string(live_rows_[next_live_]) + " of page " +
         std::to_string(page_) + ", so the row would be left out");
  }
}

// Returns whether the caller should use the row; false means a moved copy that does not count as
// one, which is left out of rows_read_ too.
bool TableScanCheck::RowRead(uint32_t page, uint32_t row, std::span<const uint8_t> page_bytes) {
  if (page != page_) {
    // The old page has to be closed first, since EnterPage replaces the live list that LeavePage
    // examines. A page_ of 0 means that no page has been entered yet.
    if (page_ != 0) LeavePage();
    EnterPage(page, page_bytes);
  }
  if (std::find(left_out_.begin(), left_out_.end(), row) != left_out_.end()) return false;
  // With live rows 0, 2 and 3, delivering row 0 moves next_live_ to 1. If row 3 comes next, the
  // expected row 2 is lower, so LeavePage throws and names row 2.
  if (next_live_ < live_rows_.size() && live_rows_[next_live_] < row) {
    LeavePage();  // a live row before this one was passed over
  }
  if (next_live_ < live_rows_.size() && live_rows_[next_live_] == row) ++next_live_;
  ++rows_read_;
  return true;
}

// Explains why a listed page that the scan never entered gave no rows, or returns "" when it holds
// none. The buffer is the caller's, so that one allocation serves all the pages.
std::string TableScanCheck::WhyPageGaveNoRows(uint32_t page, std::vector<uint8_t>* buffer) {
  buffer->resize(header_.page_size);
  if (page == 0 || page >= header_.page_count) {
    return "page " + std::to_string(page) + ", listed among its data pages, lies beyond the file";
  }
  file_.ReadAt(static_cast<uint64_t>(page) * header_.page_size, *buffer);
  const jet::DataPage data(*buffer, jet::FormatOf(header_.format));
  if (!data.is_data() || data.owner() != definition_page_) {
    return "page " + std::to_string(page) +
           ", listed among its data pages, is zeroed or belongs to something else";
  }
  if (!data.ok()) return "page " + std::to_string(page) + " " + data.why();
  // Its row table as the scan would have checked it (an entry flagged
  // deleted or moved away, with its offset outside the page, hides a row).
  if (const std::string why = RowOffsetsProblem(*buffer, jet::FormatOf(header_.format).jet3);
      !why.empty()) {
    return "page " + std::to_string(page) + ", " + why;
  }
  size_t live = 0;
  for (uint32_t row = 0; row < data.row_count(); ++row) {
    // Adds 1 for each row the scan should have delivered from this page; a row moved away adds
    // nothing, as it is read on its target page.
    live += ReadHere(page, row, data.Entry(row));
  }
  if (live == 0) return "";
  return "libmdb cannot decode any of the " + std::to_string(live) + " rows of page " +
         std::to_string(page);
}

// Looks for evidence against the number of rows read, in turn from pages not entered, a census of
// the file, the indexes and the deleted rows. An empty result means that nothing contradicts the
// read. Other results begin with a colon or comma because ScanEnded appends them to its sentence.
std::string TableScanCheck::DisagreeingCount() {
  // The listed pages that the scan did not enter: each must hold no row.
  std::vector<std::string> pages;
  std::vector<uint8_t> buffer;
  for (const uint32_t page : ListedPages()) {
    if (pages_read_.count(page) != 0) continue;
    std::string reason = WhyPageGaveNoRows(page, &buffer);
    if (!reason.empty()) pages.push_back(std::move(reason));
  }
  if (!pages.empty()) {
    std::string why;
    for (size_t i = 0; i < std::min(pages.size(), kPagesNamed); ++i) {
      why += (i == 0 ? ": " : "; ") + pages[i];
    }
    if (pages.size() > kPagesNamed) {
      why += "; and " + std::to_string(pages.size() - kPagesNamed) + " more pages";
    }
    return why;
  }
  // A census of the rows of every data page that names the table.
  const jet::Format& format = jet::FormatOf(header_.format);
  int64_t census = 0;
  std::vector<uint32_t> unlisted;
  const std::vector<uint32_t>& listed = ListedPages();
  buffer.resize(header_.page_size);
  // Walks the whole file and not just the listed pages, so that rows on a page absent from the
  // usage map are found. The 64-bit page number keeps the offset product from wrapping.
  for (uint64_t page = 1; page < header_.page_count; ++page) {
    file_.ReadAt(page * header_.page_size, buffer);
    const jet::DataPage data(buffer, format);
    if (!data.is_data() || data.is_long_value() || data.owner() != definition_page_ || !data.ok()) {
      continue;
    }
    // The table's rows: those never moved, each moved row where it was, and
    // the copies no pointer reaches where they are counted as rows.
    int64_t rows = 0;
    for (uint32_t row = 0; row < data.row_count(); ++row) {
      const jet::RowEntry entry = data.Entry(row);
      rows += entry.never_moved() || entry.moved_away() ||
              (entry.moved_here() && entry.size() != 0 &&
               MovedRowTargets().count(static_cast<uint32_t>(page) << 8 | row) == 0 &&
               UnreachedCopiesAreRows());
    }
    census += rows;
    if (rows > 0 && !std::binary_search(listed.begin(), listed.end(), page)) {
      unlisted.push_back(static_cast<uint32_t>(page));
    }
  }
  if (census != rows_read_) {
    std::string why = ", and its data pages hold " + std::to_string(census) + " rows";
    if (!unlisted.empty()) {
      why += " (page " + std::to_string(unlisted[0]) +
             (unlisted.size() > 1 ? " and " + std::to_string(unlisted.size() - 1) + " more" : "") +
             " not listed in its usage map)";
    }
    return why;
  }
  // Every index holds one entry per row, unless it leaves out NULL keys.
  bool index_counted = false;
  for (size_t i = 0; i < indexes_.size(); ++i) {
    if (indexes_[i].ignores_nulls) continue;
    const std::optional<int64_t> entries =
        CountIndexEntries(file_, header_, indexes_[i].first_page);
    // An index that cannot be counted neither contradicts the read nor confirms it, so
    // index_counted stays as it was.
    if (entries && *entries != rows_read_) {
      return ", and its index " + std::to_string(i + 1) + " holds " + std::to_string(*entries) +
             " entries";
    }
    index_counted = index_counted || entries.has_value();
  }
  // The census takes a row's flags as they are; without an index, rows
  // flagged deleted that still hold their bytes, exactly as many as the
  // definition counts in addition, leave no count that confirms the read.
  if (!index_counted && recorded_rows_ > rows_read_) {
    int64_t deleted_with_bytes = 0;
    ForEachOwnPage([&](uint32_t, const jet::DataPage& data, std::span<const uint8_t>) {
      for (uint32_t row = 0; row < data.row_count(); ++row) {
        const jet::RowEntry entry = data.Entry(row);
        deleted_with_bytes += entry.deleted() && entry.size() != 0;
      }
    });
    // With 100 rows recorded and 97 read, exactly 3 deleted rows with bytes make this an error; 2
    // or 4 leave the recorded count to be reported as stale.
    if (rows_read_ + deleted_with_bytes == recorded_rows_) {
      return ", and its pages hold " + std::to_string(deleted_with_bytes) +
             " rows flagged deleted with their bytes, as many as are missing";
    }
  }
  return "";
}

// Must follow the last RowRead, because the final page has no successor whose arrival would close
// it. If the counts differ but nothing else contradicts the read, the difference is kept in
// stale_count_ and the scan stands; otherwise it throws.
void TableScanCheck::ScanEnded() {
  if (page_ != 0) LeavePage();
  if (recorded_rows_ < 0 || rows_read_ == recorded_rows_) return;
  const std::string disagreeing = DisagreeingCount();
  if (disagreeing.empty()) {
    stale_count_ = StaleRowCount{recorded_rows_, rows_read_};
    return;
  }
  throw ConversionError(error_prefix_ + "its definition records " + std::to_string(recorded_rows_) +
                            " rows, but a full read finds " + std::to_string(rows_read_) +
                            disagreeing +
                            " (the file is damaged; Access's Compact and Repair may mend it)",
                        ErrorKind::kSourceDamaged);
}

}  // namespace ktvcat
