// An AccessTable held in memory, for testing the select engine without a
// file: columns and rows are given by the test; ReadRow hands them out in the
// order given, as a file would in storage order.

#ifndef KTVCAT_TESTS_CONVERSION_QUERY_MEMORY_TABLE_H_
#define KTVCAT_TESTS_CONVERSION_QUERY_MEMORY_TABLE_H_

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "conversion/access/access_database.h"

namespace ktvcat::test_support {

// One cell of a test row: NULL, an integer-like value, a real, a decimal or bytes.
struct Cell {
  bool is_null = true;
  int64_t integer = 0;
  double real = 0;
  DecimalValue decimal;
  std::string bytes;
};

inline Cell Null() { return Cell{}; }
inline Cell Int(int64_t value) { return Cell{false, value, 0, {}, {}}; }
inline Cell Yes() { return Int(-1); }
inline Cell No() { return Int(0); }
inline Cell Real(double value) { return Cell{false, 0, value, {}, {}}; }
inline Cell Text(std::string text) { return Cell{false, 0, 0, {}, std::move(text)}; }
inline Cell Dec(bool negative, uint8_t scale, unsigned __int128 mantissa) {
  return Cell{false, 0, 0, DecimalValue{negative, scale, mantissa}, {}};
}

class MemoryTable : public AccessTable {
 public:
  MemoryTable(std::string name, std::vector<ColumnInfo> columns,
              std::vector<std::vector<Cell>> rows)
      : name_(std::move(name)), columns_(std::move(columns)), rows_(std::move(rows)) {}

  const std::string& name() const override { return name_; }
  const std::vector<ColumnInfo>& columns() const override { return columns_; }
  int64_t row_count() const override { return static_cast<int64_t>(rows_.size()); }

  bool ReadRow(std::span<const int> wanted, std::vector<Value>* values) override {
    ++reads_;
    if (reads_seen_outside_ != nullptr) ++*reads_seen_outside_;
    if (next_ >= rows_.size()) return false;
    const std::vector<Cell>& row = rows_[next_++];
    values->resize(wanted.size());
    for (size_t k = 0; k < wanted.size(); ++k) {
      const Cell& cell = row.at(wanted[k]);
      Value& value = (*values)[k];
      value = Value();
      value.type = columns_[wanted[k]].type;
      value.is_null = cell.is_null;
      value.integer = cell.integer;
      value.real = cell.real;
      value.decimal = cell.decimal;
      value.bytes = cell.bytes;
    }
    return true;
  }

  // How often ReadRow has been called.
  int reads() const { return reads_; }
  // Counts the calls in `*counter` as well, which may outlive the table (a
  // sorted read destroys its table when done).
  void CountReadsIn(int* counter) { reads_seen_outside_ = counter; }

 private:
  std::string name_;
  std::vector<ColumnInfo> columns_;
  std::vector<std::vector<Cell>> rows_;
  size_t next_ = 0;
  int reads_ = 0;
  int* reads_seen_outside_ = nullptr;
};

inline ColumnInfo Column(std::string name, ColumnType type) {
  ColumnInfo info;
  info.name = std::move(name);
  info.type = type;
  return info;
}

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_CONVERSION_QUERY_MEMORY_TABLE_H_
