/*
 * Writes a database as numbered pages into a temporary file and gives it the final name as the
 * last step. Allocate only advances a counter, Write accepts reserved pages in any order, and
 * Commit sets the length, closes and renames. The destructor reads committed_ to decide whether
 * the temporary file must be removed.
 */
#include "mdbgen/page_file.h"

#include <stdexcept>
#include <system_error>

#include "conversion/platform/file_system.h"

namespace mdbgen {
namespace {

std::string SystemError(const std::string& what, const std::string& path,
                        const std::error_code& error) {
  return what + " " + path + ": " + error.message();
}

}  // namespace

PageFile::PageFile(std::string path) : path_(std::move(path)) {
  std::string name;
  if (const std::error_code error =
          ktvcat::platform::File::CreateUnique(path_ + ".tmp-", 0644, &file_, &name)) {
    throw std::runtime_error(SystemError("cannot create", path_ + ".tmp-XXXXXX", error));
  }
  temp_path_ = name;
}

PageFile::~PageFile() {
  // Closed before the removal, since some systems refuse to delete an open file.
  file_.Close();
  if (!committed_ && !temp_path_.empty()) (void)ktvcat::platform::RemoveFile(temp_path_);
}

uint32_t PageFile::Allocate(uint32_t count) {
  const uint32_t first = page_count_;
  page_count_ += count;
  return first;
}

void PageFile::Write(uint32_t page_number, const Page& page) {
  if (page_number >= page_count_) {
    throw std::logic_error("page " + std::to_string(page_number) + " was not allocated");
  }
  // Widened before multiplying: with 4 KiB pages, page 1,048,576 starts at 4 GiB, which a 32-bit
  // product would wrap to 0.
  const uint64_t offset = static_cast<uint64_t>(page_number) * jet4::kPageSize;
  if (const std::error_code error = file_.WriteAt(offset, page)) {
    throw std::runtime_error(SystemError("cannot write", temp_path_, error));
  }
}

void PageFile::Commit() {
  const uint64_t size = static_cast<uint64_t>(page_count_) * jet4::kPageSize;
  // Pages that were reserved but not written still count towards the file's length.
  if (const std::error_code error = file_.SetSize(size)) {
    throw std::runtime_error(SystemError("cannot size", temp_path_, error));
  }
  // A failed close throws here, before the rename, so the existing target stays untouched.
  if (const std::error_code error = file_.CloseChecked()) {
    throw std::runtime_error(SystemError("cannot close", temp_path_, error));
  }
  if (const std::error_code error = ktvcat::platform::RenameOver(temp_path_, path_)) {
    throw std::runtime_error(SystemError("cannot rename " + temp_path_ + " to", path_, error));
  }
  committed_ = true;
}

}  // namespace mdbgen
