// A source of rows for the copier tests: select texts mapped to tables of
// texts, so that a test states exactly what the cursor yields and sees exactly
// which statements the copier ran. Like the real source, it runs one select
// at a time: a select while another one's cursor is open fails.

#ifndef KTVCAT_TESTS_CONVERSION_JOB_FAKE_SOURCE_H_
#define KTVCAT_TESTS_CONVERSION_JOB_FAKE_SOURCE_H_

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/base/ascii.h"
#include "conversion/base/error.h"
#include "conversion/job/select_source.h"

namespace ktvcat::test_support {

struct FakeTable {
  std::vector<std::string> columns{};
  std::vector<std::vector<std::string>> rows{};  // empty text stands for NULL
  // The value ColumnDateTime gives per row, when set; otherwise the
  // named column's text is read as a number (and fails when it is not one).
  std::vector<double> dates{};
  // Row (1-based) whose reading fails in ColumnText, 0 for none.
  int failing_row = 0;
};

class FakeCursor : public Cursor {
 public:
  FakeCursor(const FakeTable& table, std::atomic<int>& open_cursors)
      : table_(table), open_cursors_(open_cursors) {
    ++open_cursors_;
  }
  ~FakeCursor() override { --open_cursors_; }

  bool Next() override { return ++row_ < static_cast<int64_t>(table_.rows.size()); }
  int ColumnCount() const override { return static_cast<int>(table_.columns.size()); }
  const std::string& ColumnName(int index) const override { return table_.columns.at(index); }
  std::string_view ColumnText(int index) override {
    if (row_ + 1 == table_.failing_row) throw ConversionError("cannot read the value");
    return table_.rows.at(row_).at(index);
  }
  std::string_view ColumnTextByName(std::string_view name) override {
    return ColumnText(IndexOf(name));
  }
  double ColumnDateTimeByName(std::string_view name) override {
    return ColumnDateTime(IndexOf(name));
  }
  double ColumnDateTime(int index) override {
    if (!table_.dates.empty()) return table_.dates.at(row_);
    const std::string text(ColumnText(index));
    if (text.empty()) return 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0') throw ConversionError("'" + text + "' is not a date");
    return value;
  }
  int64_t ExpectedRowCount() const override { return static_cast<int64_t>(table_.rows.size()); }
  // A fake table lists its rows in storage order.
  int64_t StoragePosition() const override { return row_ + 1; }

 private:
  int IndexOf(std::string_view name) const {
    for (size_t i = 0; i < table_.columns.size(); ++i) {
      if (EqualsIgnoringAsciiCase(table_.columns[i], name)) return static_cast<int>(i);
    }
    throw ConversionError("no column " + std::string(name));
  }

  const FakeTable& table_;
  std::atomic<int>& open_cursors_;
  int64_t row_ = -1;
};

class FakeSource : public SelectSource {
 public:
  void Add(std::string sql, FakeTable table) { tables_[std::move(sql)] = std::move(table); }

  std::unique_ptr<Cursor> ExecuteWithRows(std::string_view sql) override {
    if (open_cursors_ > 0) throw ConversionError("another select is open: " + std::string(sql));
    queries_.emplace_back(sql);
    auto it = tables_.find(std::string(sql));
    if (it == tables_.end()) throw ConversionError("no such table in: " + std::string(sql));
    return std::make_unique<FakeCursor>(it->second, open_cursors_);
  }

  const std::vector<std::string>& queries() const { return queries_; }

 private:
  std::map<std::string, FakeTable> tables_;
  std::vector<std::string> queries_;
  std::atomic<int> open_cursors_{0};
};

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_CONVERSION_JOB_FAKE_SOURCE_H_
