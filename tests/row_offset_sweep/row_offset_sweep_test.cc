// The row-offset sweep: every single-word change of every row-offset entry of
// every data page (row_offset_mutations.h) of a small mdbgen catalogue and of
// the real samples, each read whole (every user table, every column) in a
// forked child with a time limit. Each change must give the rows of the file
// as it was, or fail with a damage error; none may give other rows with
// success (silent), run past the limit (hang) or crash. The figures and every
// case that is not so are printed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "access_samples.h"
#include "conversion/access/access_database.h"
#include "conversion/access/page_damage.h"
#include "conversion/access/render.h"
#include "conversion/base/error.h"
#include "mdbgen/mdb_writer.h"
#include "row_offset_sweep/row_offset_mutations.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::LoadBytes;
using test_support::Mutation;
using test_support::Mutations;
using test_support::OffsetEntry;
using test_support::RowOffsetEntries;
using test_support::SaveBytes;
using test_support::ScratchFolder;

// A read that runs longer than this counts as a hang. Reading one of these
// files takes milliseconds (tens under the sanitizers).
constexpr auto kHangLimit = std::chrono::seconds(5);

// What reading one user table gave.
struct TableRead {
  std::string name;
  bool ok = false;
  int kind = 0;  // ErrorKind of the failure
  std::string error;
  uint64_t rows = 0;
  uint64_t digest = 0;  // of every value of every row, in order
};

// What reading a whole file gave.
struct FileRead {
  bool opened = false;
  int kind = 0;
  std::string error;
  std::vector<TableRead> tables;
};

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

// The columns whose values can be read (not attachments, calculated fields
// or unknown types, which fail by design).
std::vector<int> ReadableColumns(const AccessTable& table) {
  std::vector<int> wanted;
  for (size_t i = 0; i < table.columns().size(); ++i) {
    const ColumnInfo& column = table.columns()[i];
    if (column.calculated || column.type == ColumnType::kComplex ||
        column.type == ColumnType::kUnsupported) {
      continue;
    }
    wanted.push_back(static_cast<int>(i));
  }
  return wanted;
}

// Reads every readable column of every row of `table`, rendered as ktvcat
// renders them (NULL marked apart from empty text). Calls `row` with each
// row's text.
template <typename OnRow>
void ReadRows(AccessTable& table, OnRow row) {
  const std::vector<int> wanted = ReadableColumns(table);
  std::vector<Value> values;
  std::string text;
  while (table.ReadRow(wanted, &values)) {
    text.clear();
    for (const Value& value : values) {
      if (value.is_null) {
        text += "\x01NULL";
      } else {
        AppendRenderedValue(value, &text);
      }
      text += '\x1f';
    }
    row(text);
  }
}

uint64_t Fnv1a(uint64_t hash, const std::string& text) {
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3ull;
  return (hash ^ 0x1e) * 0x100000001b3ull;
}

FileRead ReadFile(const std::string& path) {
  FileRead read;
  try {
    AccessDatabase db(path);
    read.opened = true;
    for (const std::string& name : db.TableNames()) {
      TableRead table_read;
      table_read.name = name;
      table_read.digest = 0xcbf29ce484222325ull;
      try {
        std::unique_ptr<AccessTable> table = db.OpenTable(name);
        ReadRows(*table, [&](const std::string& row) {
          ++table_read.rows;
          table_read.digest = Fnv1a(table_read.digest, row);
        });
        table_read.ok = true;
      } catch (const ConversionError& e) {
        table_read.kind = static_cast<int>(e.kind());
        table_read.error = OneLine(e.what());
      }
      read.tables.push_back(std::move(table_read));
    }
  } catch (const ConversionError& e) {
    read.opened = false;
    read.kind = static_cast<int>(e.kind());
    read.error = OneLine(e.what());
  }
  return read;
}

// The rows of one table as text, one per line, for showing what a silent
// change read.
std::vector<std::string> TableRows(const std::string& path, const std::string& name) {
  std::vector<std::string> rows;
  AccessDatabase db(path);
  std::unique_ptr<AccessTable> table = db.OpenTable(name);
  ReadRows(*table, [&](const std::string& row) {
    std::string shown;
    for (const char c : row) {
      shown += c == '\x1f'                            ? '|'
               : c == '\x01'                          ? '~'
               : static_cast<unsigned char>(c) < 0x20 ? '?'
                                                      : c;
    }
    rows.push_back(shown);
  });
  return rows;
}

std::string Serialize(const FileRead& read) {
  std::ostringstream out;
  out << read.opened << '\t' << read.kind << '\t' << read.error << '\n';
  for (const TableRead& t : read.tables) {
    out << t.ok << '\t' << t.kind << '\t' << t.rows << '\t' << t.digest << '\t' << t.name << '\t'
        << t.error << '\n';
  }
  return out.str();
}

FileRead Parse(const std::string& text) {
  FileRead read;
  std::istringstream in(text);
  std::string line;
  auto fields = [](const std::string& l) {
    std::vector<std::string> f;
    std::string::size_type start = 0, tab;
    while ((tab = l.find('\t', start)) != std::string::npos) {
      f.push_back(l.substr(start, tab - start));
      start = tab + 1;
    }
    f.push_back(l.substr(start));
    return f;
  };
  if (!std::getline(in, line)) return read;
  const auto head = fields(line);
  read.opened = head.at(0) == "1";
  read.kind = std::stoi(head.at(1));
  read.error = head.at(2);
  while (std::getline(in, line)) {
    const auto f = fields(line);
    TableRead t;
    t.ok = f.at(0) == "1";
    t.kind = std::stoi(f.at(1));
    t.rows = std::stoull(f.at(2));
    t.digest = std::stoull(f.at(3));
    t.name = f.at(4);
    t.error = f.at(5);
    read.tables.push_back(std::move(t));
  }
  return read;
}

enum class ChildEnd { kDone, kHang, kCrash };

struct ChildResult {
  ChildEnd end = ChildEnd::kDone;
  FileRead read;
  std::chrono::microseconds elapsed{0};
  std::string detail;  // for a crash: how it ended
};

bool WriteAll(int fd, const void* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A forked child that reads the file at `path` whole each time it is asked,
// so that a change costs a read and not a process. A read that runs past
// kHangLimit kills it; a crash ends it; either way the next read starts a
// new one. (Each read opens the file afresh.)
class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}
  ~Reader() { Stop(); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  ChildResult Read() {
    if (pid_ < 0) Start();
    const Clock::time_point start = Clock::now();
    ChildResult result;
    const char go = 'r';
    std::string text;
    uint64_t length = 0;
    bool have_length = false, ended = false;
    if (!WriteAll(to_child_, &go, 1)) ended = true;
    char buffer[4096];
    while (!ended && !(have_length && text.size() == length)) {
      const auto left = kHangLimit - (Clock::now() - start);
      if (left <= Clock::duration::zero()) {
        ::kill(pid_, SIGKILL);
        Reap();
        result.end = ChildEnd::kHang;
        result.elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        return result;
      }
      pollfd p{from_child_, POLLIN, 0};
      if (::poll(&p, 1,
                 static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count())) ==
          0) {
        continue;
      }
      const size_t want =
          have_length ? std::min(sizeof buffer, length - text.size()) : sizeof length - text.size();
      const ssize_t n = ::read(from_child_, buffer, want);
      if (n <= 0) {
        ended = true;
        break;
      }
      text.append(buffer, static_cast<size_t>(n));
      if (!have_length && text.size() == sizeof length) {
        std::memcpy(&length, text.data(), sizeof length);
        text.clear();
        have_length = true;
      }
    }
    result.elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
    if (ended) {
      const int status = Reap();
      result.end = ChildEnd::kCrash;
      result.detail = WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                          : "exit status " + std::to_string(WEXITSTATUS(status));
      return result;
    }
    result.read = Parse(text);
    if (++reads_ == kReadsPerChild) Stop();  // what libmdb leaks on damaged files goes with it
    return result;
  }

 private:
  static constexpr int kReadsPerChild = 2000;

  void Start() {
    int to[2], from[2];
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(to[1]);
      ::close(from[0]);
      // libmdb's warnings about the rows it passes over.
      const int null = ::open("/dev/null", O_WRONLY);
      if (null >= 0) ::dup2(null, STDERR_FILENO);
      char go;
      while (::read(to[0], &go, 1) == 1) {
        std::string text;
        try {
          text = Serialize(ReadFile(path_));
        } catch (const std::exception& e) {
          text = "0\t-1\tnot a ConversionError: " + OneLine(e.what()) + "\n";
        }
        const uint64_t length = text.size();
        if (!WriteAll(from[1], &length, sizeof length) ||
            !WriteAll(from[1], text.data(), text.size())) {
          ::_exit(3);
        }
      }
      ::_exit(0);
    }
    ::close(to[0]);
    ::close(from[1]);
    to_child_ = to[1];
    from_child_ = from[0];
    reads_ = 0;
  }

  void Stop() {
    if (pid_ < 0) return;
    ::close(to_child_);  // the child ends at the end of its input
    to_child_ = -1;
    Reap();
  }

  int Reap() {
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    to_child_ = from_child_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  std::string path_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int reads_ = 0;
};

// Changes and the time their reads took, by outcome.
struct Tally {
  int count = 0;
  std::chrono::microseconds time{0};
};

struct Figures {
  int tried = 0, same = 0, failed = 0, silent = 0, hangs = 0, crashes = 0;
  // By the rule that made the change, then by outcome ("same", "failed", ...).
  std::map<std::string, std::map<std::string, Tally>> by_kind;
  std::vector<std::string> not_compared;  // tables that fail unchanged
  std::chrono::microseconds total{0}, slowest{0};
  std::map<std::string, int> failures_by_kind;  // "damaged", "other: ..."
  std::vector<std::string> cases;               // every silent, hanging or crashing change
};

// A failure as damage: of the table's pages or rows, or of the whole file
// (the catalogue of tables, MSysObjects, is among the tables swept).
bool IsDamage(int kind) {
  return static_cast<ErrorKind>(kind) == ErrorKind::kSourceDamaged ||
         static_cast<ErrorKind>(kind) == ErrorKind::kSourceFileDamaged;
}

const char* KindName(int kind) {
  if (IsDamage(kind)) return "damaged";
  switch (static_cast<ErrorKind>(kind)) {
    case ErrorKind::kUnreadableValue:
      return "unreadable value";
    case ErrorKind::kNotAccessFile:
      return "not an Access file";
    case ErrorKind::kUnusableColumnType:
      return "unusable column type";
    default:
      return "other";
  }
}

std::string Hex(uint32_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

// Sweeps every entry of `original` (written to `folder` as `name`).
Figures Sweep(const std::string& name, const std::vector<uint8_t>& original,
              const ScratchFolder& folder) {
  const std::string path = folder.File(name);
  SaveBytes(path, original);
  const FileRead baseline = ReadFile(path);
  EXPECT_TRUE(baseline.opened) << baseline.error;
  std::map<std::string, const TableRead*> before;
  Figures figures;
  for (const TableRead& t : baseline.tables) {
    if (t.ok) {
      before[t.name] = &t;
    } else {
      figures.not_compared.push_back(t.name + " (" + t.error + ")");
    }
  }
  const std::vector<OffsetEntry> entries = RowOffsetEntries(original);
  Reader reader(path);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path);
  for (size_t i = 0; i < entries.size(); ++i) {
    const OffsetEntry& entry = entries[i];
    for (const Mutation& mutation : Mutations(entries, i)) {
      const uint16_t value = mutation.value;
      const uint8_t word[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
      if (::pwrite(fd, word, 2, static_cast<off_t>(entry.file_offset)) != 2) {
        throw std::runtime_error("cannot write " + path);
      }
      const ChildResult child = reader.Read();
      const uint8_t back[2] = {static_cast<uint8_t>(entry.value),
                               static_cast<uint8_t>(entry.value >> 8)};
      ++figures.tried;
      figures.total += child.elapsed;
      figures.slowest = std::max(figures.slowest, child.elapsed);
      const std::string where = name + ", page " + std::to_string(entry.page) + ", entry " +
                                std::to_string(entry.row) + " (byte " +
                                std::to_string(entry.file_offset) + "), " + Hex(entry.value) +
                                " -> " + Hex(value);
      std::string outcome;
      if (child.end == ChildEnd::kHang) {
        ++figures.hangs;
        outcome = "hang";
        figures.cases.push_back("HANG " + where);
      } else if (child.end == ChildEnd::kCrash) {
        ++figures.crashes;
        outcome = "crash";
        figures.cases.push_back("CRASH " + where + ": " + child.detail);
      } else if (!child.read.opened) {
        ++figures.failed;
        outcome = "failed";
        ++figures.failures_by_kind[KindName(child.read.kind)];
        if (!IsDamage(child.read.kind)) {
          figures.cases.push_back("FAILED NOT AS DAMAGE " + where + ": " + child.read.error);
        }
      } else {
        bool silent = false, failed = false;
        std::string what;
        for (const TableRead& t : child.read.tables) {
          const auto was = before.find(t.name);
          if (was == before.end()) continue;  // failed before the change too
          if (!t.ok) {
            failed = true;
            ++figures.failures_by_kind[KindName(t.kind)];
            if (!IsDamage(t.kind)) {
              figures.cases.push_back("FAILED NOT AS DAMAGE " + where + ": " + t.error);
            }
          } else if (t.rows != was->second->rows || t.digest != was->second->digest) {
            silent = true;
            what += "; table \"" + t.name + "\": " + std::to_string(t.rows) + " rows read, " +
                    std::to_string(was->second->rows) + " before";
            const std::vector<std::string> now = TableRows(path, t.name);
            const std::vector<std::string> then = [&] {
              ::pwrite(fd, back, 2, static_cast<off_t>(entry.file_offset));
              std::vector<std::string> rows = TableRows(path, t.name);
              ::pwrite(fd, word, 2, static_cast<off_t>(entry.file_offset));
              return rows;
            }();
            for (size_t r = 0; r < std::max(now.size(), then.size()); ++r) {
              const std::string a = r < then.size() ? then[r] : "(none)";
              const std::string b = r < now.size() ? now[r] : "(none)";
              if (a == b) continue;
              size_t at = 0;
              while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
              const size_t from = at < 40 ? 0 : at - 40;
              what += ", first difference at row " + std::to_string(r + 1) + ", character " +
                      std::to_string(at) + ": ..." + a.substr(from, 100) + " => ..." +
                      b.substr(from, 100);
              break;
            }
          }
        }
        if (silent) {
          ++figures.silent;
          outcome = "silent";
          figures.cases.push_back("SILENT " + where + what);
        } else if (failed) {
          ++figures.failed;
          outcome = "failed";
        } else {
          ++figures.same;
          outcome = "same";
        }
      }
      Tally& tally = figures.by_kind[mutation.kind][outcome];
      ++tally.count;
      tally.time += child.elapsed;
      if (::pwrite(fd, back, 2, static_cast<off_t>(entry.file_offset)) != 2) {
        throw std::runtime_error("cannot restore " + path);
      }
    }
  }
  ::close(fd);
  return figures;
}

void Report(const std::string& name, const Figures& f) {
  std::ostringstream out;
  out << "sweep " << name << ": " << f.tried << " changes, " << f.same << " same rows, " << f.failed
      << " failed (";
  bool first = true;
  for (const auto& [kind, count] : f.failures_by_kind) {
    out << (first ? "" : ", ") << count << " " << kind;
    first = false;
  }
  out << "), " << f.silent << " silent, " << f.hangs << " hangs, " << f.crashes << " crashes; "
      << f.total.count() / 1000 << " ms reading in all, "
      << (f.tried ? f.total.count() / 1000.0 / f.tried : 0) << " ms each, slowest "
      << f.slowest.count() / 1000 << " ms\n";
  for (const auto& [kind, outcomes] : f.by_kind) {
    out << "  " << kind << ":";
    for (const auto& [outcome, tally] : outcomes) {
      out << " " << tally.count << " " << outcome << " ("
          << (tally.count ? tally.time.count() / 1000.0 / tally.count : 0) << " ms each)";
    }
    out << "\n";
  }
  for (const std::string& t : f.not_compared)
    out << "  not compared, fails unchanged: " << t << "\n";
  for (const std::string& c : f.cases) out << "  " << c << "\n";
  std::printf("%s", out.str().c_str());
  std::fflush(stdout);
}

void ExpectNoneWrong(const Figures& f) {
  EXPECT_GT(f.tried, 0);
  EXPECT_EQ(f.silent, 0) << "changes read as other rows with success";
  EXPECT_EQ(f.hangs, 0) << "reads that ran past " << kHangLimit.count() << " s";
  EXPECT_EQ(f.crashes, 0);
  for (const auto& [kind, count] : f.failures_by_kind) {
    EXPECT_EQ(kind, "damaged") << count << " changes failed otherwise than as damage";
  }
}

class SampleSweepTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SampleSweepTest, EveryRowOffsetChangeReadsTheSameRowsOrFails) {
  const ScratchFolder folder("row-offset-sweep");
  const std::string sample = test_support::AccessSample(GetParam());
  const Figures figures = Sweep(GetParam(), LoadBytes(sample), folder);
  Report(GetParam(), figures);
  ExpectNoneWrong(figures);
}

// Every sample that opens (passwordV2000.mdb is refused as protected).
INSTANTIATE_TEST_SUITE_P(
    Samples, SampleSweepTest,
    ::testing::Values("compIndexTestV2000.mdb", "delColTestV2000.mdb", "delTestV2000.mdb",
                      "emptyV2000.mdb", "fixedNumericTestV2000.mdb", "fixedTextTestV2000.mdb",
                      "indexTestV2000.mdb", "overflowTestV2000.mdb", "queryTestV2000.mdb",
                      "test2V2000.mdb", "testPromotionV2000.mdb", "testV1997.mdb", "testV2000.mdb"),
    [](const auto& info) {
      std::string name = info.param.substr(0, info.param.find('.'));
      return name;
    });

TEST(MdbgenSweepTest, EveryRowOffsetChangeOfACatalogueReadsTheSameRowsOrFails) {
  const ScratchFolder folder("row-offset-sweep");
  const std::string generated = folder.File("generated.mdb");
  mdbgen::WriteCatalogue({.songs = 200, .seed = 1, .now = "2026-01-01T12:00:00"}, generated);
  const Figures figures = Sweep("catalogue.mdb", LoadBytes(generated), folder);
  Report("mdbgen catalogue --songs 200", figures);
  ExpectNoneWrong(figures);
}

}  // namespace
}  // namespace ktvcat
