// The job's source: the song tables' selects share one read of the file,
// give exactly what their own reads give, and fail where their own reads
// would fail.

#include "conversion/job/source_selects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "conversion/base/error.h"
#include "conversion/query/source_database.h"
#include "mdbgen/mdb_writer.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

using mdbgen::ColumnKind;
using mdbgen::DatabaseSpec;
using test_support::ScratchFolder;

constexpr char kByName[] =
    "select S_Code, S_Name from ok_song where s_ifused=1 order by S_Name, S_Code desc";
constexpr char kByCount[] =
    "select S_Code, S_Name from ok_song where s_ifused=1 order by S_Count desc";
constexpr char kByPicture[] =
    "select S_Code, S_Name from ok_song where s_ifused=1 order by S_Picture";
constexpr char kUnused[] = "select S_Code, S_Name from ok_song where s_ifused=0 order by S_Code";

// A song table of `songs` rows whose names and counts repeat, so that both
// orders have ties that storage order settles; every seventh song is unused.
void WriteSongs(const std::string& path, int songs) {
  DatabaseSpec description;
  description.tables.push_back({"ok_song",
                                {{"S_Code", ColumnKind::kText},
                                 {"S_Name", ColumnKind::kText},
                                 {"S_Count", ColumnKind::kLongInteger},
                                 {"s_ifused", ColumnKind::kInteger},
                                 {"S_Picture", ColumnKind::kOle}},
                                {}});
  for (int i = 0; i < songs; ++i) {
    description.tables[0].rows.push_back({"C" + std::to_string(i),
                                          "Song " + std::to_string(i * 7919 % 97), i * 31 % 50,
                                          i % 7 == 0 ? 0 : 1, nullptr});
  }
  mdbgen::WriteDatabase(description, path);
}

// Bytes this process has read from files so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string field;
  long long value = 0;
  while (io >> field >> value) {
    if (field == "rchar:") return value;
  }
  ADD_FAILURE() << "no rchar in /proc/self/io";
  return 0;
}

std::string Rows(Cursor& cursor) {
  std::string rows;
  while (cursor.Next()) {
    rows += std::string(cursor.ColumnText(0)) + "/" + std::string(cursor.ColumnText(1)) + " ";
  }
  return rows;
}

std::string RowsOfOwnRead(const std::string& path, const std::string& sql) {
  SourceDatabase database(path);
  return Rows(*database.ExecuteWithRows(sql));
}

const auto kNeverCancelled = [] { return false; };

class SourceSelectsTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteSongs(path_, 20000); }

  ScratchFolder folder_{"source-selects"};
  const std::string path_ = folder_.File("songs.mdb");
};

TEST_F(SourceSelectsTest, TheGroupReadsTheFileOnceInWhicheverOrderItRuns) {
  const std::string by_name = RowsOfOwnRead(path_, kByName);
  const std::string by_count = RowsOfOwnRead(path_, kByCount);
  ASSERT_NE(by_name, by_count);
  for (const auto& [first, second] : {std::pair{kByName, kByCount}, std::pair{kByCount, kByName}}) {
    SCOPED_TRACE(first);
    SourceDatabase database(path_);
    std::atomic<bool> cancel{false};
    SourceSelects source(database, {kByName, kByCount}, &cancel);

    const long long before_first = BytesRead();
    const std::string first_rows = Rows(*source.ExecuteCancellable(first, kNeverCancelled));
    const long long read_by_first = BytesRead() - before_first;
    const std::string second_rows = Rows(*source.ExecuteCancellable(second, kNeverCancelled));
    const long long read_by_second = BytesRead() - before_first - read_by_first;

    EXPECT_EQ(first_rows, first == kByName ? by_name : by_count);
    EXPECT_EQ(second_rows, second == kByName ? by_name : by_count);
    EXPECT_GT(read_by_first, static_cast<long long>(std::filesystem::file_size(path_)) / 2);
    EXPECT_LT(read_by_second, read_by_first / 20) << "the second select read the file again";

    // Run again, a select of the group reads the file anew.
    const long long before_again = BytesRead();
    EXPECT_EQ(Rows(*source.ExecuteCancellable(first, kNeverCancelled)),
              first == kByName ? by_name : by_count);
    EXPECT_GT(BytesRead() - before_again, read_by_first / 2);
  }
}

// The shared read tells the counters what it does before the first row comes
// out: reading the table (rows read of the rows it records), then sorting.
TEST_F(SourceSelectsTest, TheSharedReadPublishesItsReadingAndSortingPhases) {
  SourceDatabase database(path_);
  ConversionProgress counters;
  SourceSelects source(database, {kByName, kByCount}, nullptr, &counters);
  std::atomic<int64_t> most_read_while_reading{0};
  std::atomic<bool> saw_sorting{false};
  std::atomic<bool> saw_other{false};
  const auto watch = [&] {
    const int phase = counters.phase.load();
    if (phase == ConversionProgress::kReading) {
      most_read_while_reading = std::max(most_read_while_reading.load(), counters.rows_read.load());
    } else if (phase == ConversionProgress::kSorting) {
      saw_sorting = true;
    } else {
      saw_other = true;
    }
    return false;
  };
  const std::string rows = Rows(*source.ExecuteCancellable(kByName, watch));
  EXPECT_EQ(rows, RowsOfOwnRead(path_, kByName));
  EXPECT_EQ(counters.rows_to_read.load(), 20000);
  // Counted every 4096 rows (and once as the read starts): about the rows read.
  EXPECT_GE(most_read_while_reading.load(), 4 * 4096);
  EXPECT_LE(most_read_while_reading.load(), 5 * 4096);
  EXPECT_TRUE(saw_sorting);
  EXPECT_FALSE(saw_other);
  EXPECT_EQ(counters.phase.load(), ConversionProgress::kCopying) << "back once the rows come out";
}

TEST_F(SourceSelectsTest, SelectsOutsideTheGroupReadOnTheirOwn) {
  SourceDatabase database(path_);
  SourceSelects source(database, {kByName, kByCount}, nullptr);
  EXPECT_EQ(Rows(*source.ExecuteCancellable(kUnused, kNeverCancelled)),
            RowsOfOwnRead(path_, kUnused));
  EXPECT_EQ(Rows(*source.ExecuteWithRows(kByCount)), RowsOfOwnRead(path_, kByCount));
  // The group is still whole.
  EXPECT_EQ(Rows(*source.ExecuteCancellable(kByName, kNeverCancelled)),
            RowsOfOwnRead(path_, kByName));
  EXPECT_EQ(Rows(*source.ExecuteCancellable(kByCount, kNeverCancelled)),
            RowsOfOwnRead(path_, kByCount));
}

TEST_F(SourceSelectsTest, EachSelectFailsWithItsOwnErrorWhenItRuns) {
  std::string own_error;
  try {
    RowsOfOwnRead(path_, kByPicture);
  } catch (const ConversionError& e) {
    own_error = e.what();
  }
  ASSERT_NE(own_error.find("Can't sort on Memo or OLE Object."), std::string::npos) << own_error;

  SourceDatabase database(path_);
  SourceSelects source(database, {kByCount, kByPicture}, nullptr);
  // The first does not fail for the second's ORDER BY...
  EXPECT_EQ(Rows(*source.ExecuteCancellable(kByCount, kNeverCancelled)),
            RowsOfOwnRead(path_, kByCount));
  // ...which fails when its own select runs, with its own message.
  try {
    source.ExecuteCancellable(kByPicture, kNeverCancelled);
    ADD_FAILURE() << "a select ordered by an OLE Object column ran";
  } catch (const ConversionError& e) {
    EXPECT_EQ(e.what(), own_error);
  }
}

TEST_F(SourceSelectsTest, AFailedReadLeavesTheOthersToReadOnTheirOwn) {
  const std::string unknown = "select S_Code, S_Name from ok_song where s_ifused=1 order by S_Nope";
  SourceDatabase database(path_);
  SourceSelects source(database, {unknown, kByCount}, nullptr);
  EXPECT_THROW(source.ExecuteCancellable(unknown, kNeverCancelled), ConversionError);
  EXPECT_EQ(Rows(*source.ExecuteCancellable(kByCount, kNeverCancelled)),
            RowsOfOwnRead(path_, kByCount));
}

TEST_F(SourceSelectsTest, CancelStopsTheSortingThreadAndTheSelectThatWaitsForIt) {
  SourceDatabase database(path_);
  std::atomic<bool> cancel{true};  // the job is cancelled; the first select does not look
  SourceSelects source(database, {kByName, kByCount}, &cancel);
  EXPECT_EQ(Rows(*source.ExecuteCancellable(kByName, kNeverCancelled)),
            RowsOfOwnRead(path_, kByName));
  EXPECT_THROW(source.ExecuteCancellable(kByCount, kNeverCancelled), CancelledError);
}

// The first select sorts its order (by count, a number) while the sorting
// thread sorts the other (by name, by collation keys: slower), so the second
// select usually finds its order unsorted and must end with the cancel (on a
// loaded machine the sorting thread may finish first: the case is tried until
// the wait happens, up to 40 times). It may
// return a cursor only when it never had to wait, so never asked the cancel.
TEST_F(SourceSelectsTest, ASelectWaitingForTheSortingThreadStopsWhenAsked) {
  WriteSongs(path_, 20000);
  int cancels_honoured = 0;
  for (int attempt = 0; attempt < 40 && cancels_honoured == 0; ++attempt) {
    SourceDatabase database(path_);
    SourceSelects source(database, {kByName, kByCount}, nullptr);
    auto first = source.ExecuteCancellable(kByCount, kNeverCancelled);
    bool asked = false;
    try {
      auto second = source.ExecuteCancellable(kByName, [&asked] {
        asked = true;
        return true;
      });
      EXPECT_FALSE(asked) << "the cancel was asked, answered yes, and a cursor came all the same";
      EXPECT_EQ(second->ExpectedRowCount(), first->ExpectedRowCount());
    } catch (const CancelledError&) {
      EXPECT_TRUE(asked);
      ++cancels_honoured;
    }
    // Destroying the source joins the sorting thread, whatever it was doing.
  }
  EXPECT_GT(cancels_honoured, 0)
      << "the sorting thread was done first every time: no wait to cancel";
}

// A second writer takes its order from another thread: it waits for the read
// that the job's own select starts, gets the same rows as its own read would,
// and never reads the file itself.
TEST_F(SourceSelectsTest, ASharedSelectOnAnotherThreadWaitsForTheReadAndReadsNoFile) {
  const std::string by_count = RowsOfOwnRead(path_, kByCount);
  SourceDatabase database(path_);
  SourceSelects source(database, {kByName, kByCount}, nullptr);
  std::string shared_rows;
  std::exception_ptr failure;
  {
    // Started first, so it usually waits before the read has begun.
    std::jthread second_writer([&] {
      try {
        shared_rows = Rows(*source.ExecuteShared(kByCount, kNeverCancelled));
      } catch (...) {
        failure = std::current_exception();
      }
    });
    EXPECT_EQ(Rows(*source.ExecuteCancellable(kByName, kNeverCancelled)),
              RowsOfOwnRead(path_, kByName));
  }
  ASSERT_FALSE(failure);
  EXPECT_EQ(shared_rows, by_count);
  // Taken once only, and never from the file.
  EXPECT_THROW(source.ExecuteShared(kByCount, kNeverCancelled), ConversionError);
  EXPECT_THROW(source.ExecuteShared(kUnused, kNeverCancelled), ConversionError);
}

TEST_F(SourceSelectsTest, ASharedSelectFailsWithoutReadingWhenTheReadFailedOrIsCancelled) {
  const std::string unknown = "select S_Code, S_Name from ok_song where s_ifused=1 order by S_Nope";
  {
    SourceDatabase database(path_);
    SourceSelects source(database, {unknown, kByCount}, nullptr);
    EXPECT_THROW(source.ExecuteCancellable(unknown, kNeverCancelled), ConversionError);
    const long long before = BytesRead();
    EXPECT_THROW(source.ExecuteShared(kByCount, kNeverCancelled), ConversionError);
    EXPECT_LT(BytesRead() - before, 4096);
  }
  {
    // Nobody starts the read: the wait ends when the caller is cancelled.
    SourceDatabase database(path_);
    SourceSelects source(database, {kByName, kByCount}, nullptr);
    EXPECT_THROW(source.ExecuteShared(kByCount, [] { return true; }), CancelledError);
  }
}

}  // namespace
}  // namespace ktvcat
