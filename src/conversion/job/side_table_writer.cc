#include "conversion/job/side_table_writer.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "conversion/base/error.h"
#include "conversion/job/copy_context.h"
#include "conversion/job/copy_table.h"
#include "conversion/job/select_source.h"
#include "conversion/sqlite/sqlite_database.h"

namespace ktvcat {
namespace {

// How often Wait asks whether the job was cancelled.
constexpr std::chrono::milliseconds kWaitSlice(10);

// The side writer's view of the source: the shared rows and nothing else.
// A duplicate key is traced back to the source rows by the job's own copy
// of the song table, which meets it too, so a rescan here only fails.
class SharedRowsOnly : public SelectSource {
 public:
  explicit SharedRowsOnly(SourceSelects& source) : source_(source) {}

  std::unique_ptr<Cursor> ExecuteWithRows(std::string_view sql) override {
    static_cast<void>(sql);
    throw ConversionError("the side writer reads no select of its own");
  }
  std::unique_ptr<Cursor> ExecuteCancellable(std::string_view sql,
                                             std::function<bool()> cancelled) override {
    return source_.ExecuteShared(sql, cancelled);
  }

 private:
  SourceSelects& source_;
};

}  // namespace

SideTableWriter::SideTableWriter(const std::string& target, SourceSelects& source,
                                 const PlanEntry& entry, std::function<double()> now)
    : source_(source),
      entry_(entry),
      now_(std::move(now)),
      thread_([this, target] { Run(target); }) {}

SideTableWriter::~SideTableWriter() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

void SideTableWriter::Run(const std::string& target) {
  int64_t rows = 0;
  std::exception_ptr failure;
  try {
    file_.emplace(target);
    SqliteDatabase side(file_->path(), SqliteWriteMode::kPrivateFile);
    side.StopWhen(&stop_);
    side.Execute(kSideTableCacheSize);
    CopyContext context;
    context.cancel = &stop_;
    context.song_row_pause = std::chrono::milliseconds(0);
    context.now = now_;
    context.code_index_after_rows = true;
    SharedRowsOnly rows_source(source_);
    rows = CopyTable(context, rows_source, side, entry_);
    side.Close();
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  rows_ = rows;
  failure_ = failure;
  done_ = true;
  finished_.notify_all();
}

int64_t SideTableWriter::Wait(const std::atomic<bool>* cancel) {
  {
    std::unique_lock lock(mutex_);
    while (!done_) {
      if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
        stop_.store(true, std::memory_order_relaxed);
      }
      finished_.wait_for(lock, kWaitSlice);
    }
  }
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
  return rows_;
}

}  // namespace ktvcat
