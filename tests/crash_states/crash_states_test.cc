// The crash states of one conversion, after SQLite's crash tests.
//
// `ktvcat convert` runs once per case with a recorder (file_op_recorder.c)
// that logs every change it makes to the target's folder. A model of a
// generic POSIX file system replays the log: a file's writes since its last
// fsync may be lost, kept, or have reached the disk as zeros (its size did,
// its data did not), and the folder's creations, renames and removals since
// its last fsync may each have reached the disk or not. At every point of
// the log (a crash after each operation) every such state is built in a
// folder of its own, and in each:
//   - a reader opening the target (applying its journal or log) sees the
//     complete old catalogue or the complete new one, integrity_check ok;
//   - the next run succeeds and leaves the new catalogue alone in the folder.
// Cases: an old catalogue alone, one with committed frames in its log, and
// one with the hot journal of a writer that crashed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/base/ole_date.h"
#include "conversion/job/run_conversion.h"
#include "crash_states/op_record.h"
#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ProcessResult;
using test_support::RunProcess;
using test_support::ScratchFolder;

constexpr char kNow[] = "2026-01-01T12:00:00";
constexpr char kTarget[] = "song.db";

// A folder's files: name and content.
using FolderState = std::map<std::string, std::string>;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

FolderState ReadFolder(const fs::path& folder) {
  FolderState state;
  for (const auto& entry : fs::directory_iterator(folder)) {
    state[entry.path().filename()] = ReadBytes(entry.path());
  }
  return state;
}

void WriteFolder(const FolderState& state, const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : state) WriteBytes(folder / name, bytes);
}

struct Op {
  uint32_t kind = 0;
  int fd = -1;
  int64_t a = 0;
  int64_t b = 0;
  std::string path1, path2, data;
};

std::vector<Op> ReadLog(const fs::path& path) {
  const std::string bytes = ReadBytes(path);
  std::vector<Op> ops;
  size_t at = 0;
  while (at + sizeof(OpRecord) <= bytes.size()) {
    OpRecord record;
    std::memcpy(&record, bytes.data() + at, sizeof record);
    at += sizeof record;
    Op op;
    op.kind = record.kind;
    op.fd = record.fd;
    op.a = record.a;
    op.b = record.b;
    op.path1 = bytes.substr(at, record.path1_length);
    at += record.path1_length;
    op.path2 = bytes.substr(at, record.path2_length);
    at += record.path2_length;
    op.data = bytes.substr(at, record.data_length);
    at += record.data_length;
    ops.push_back(std::move(op));
  }
  EXPECT_EQ(at, bytes.size()) << "a record cut short";
  return ops;
}

// What a generic POSIX file system keeps of one folder and its files.
class FileSystemModel {
 public:
  FileSystemModel(const std::string& folder, const FolderState& initial) : folder_(folder) {
    for (const auto& [name, bytes] : initial) {
      durable_names_[name] = current_names_[name] = static_cast<int>(inodes_.size());
      inodes_.push_back({bytes, {}});
    }
  }

  void Apply(const Op& op) {
    switch (op.kind) {
      case kOpOpen: {
        if (op.path1 == folder_) {
          descriptors_[op.fd] = kFolder;
          break;
        }
        const std::string name = NameOf(op.path1);
        auto found = current_names_.find(name);
        if (found == current_names_.end()) {
          const int inode = static_cast<int>(inodes_.size());
          inodes_.push_back({});
          current_names_[name] = inode;
          pending_names_.push_back({DirOp::kCreate, name, "", inode});
          found = current_names_.find(name);
        }
        descriptors_[op.fd] = found->second;
        if (op.a & O_TRUNC) inodes_[found->second].pending.push_back({true, 0, ""});
        break;
      }
      case kOpClose:
        descriptors_.erase(op.fd);
        break;
      case kOpWrite:
        inodes_[InodeOf(op.fd)].pending.push_back({false, op.a, op.data});
        break;
      case kOpTruncate:
        inodes_[InodeOf(op.fd)].pending.push_back({true, op.a, ""});
        break;
      case kOpSync:
        if (descriptors_.at(op.fd) == kFolder) {
          durable_names_ = current_names_;
          pending_names_.clear();
        } else {
          Inode& inode = inodes_[InodeOf(op.fd)];
          inode.durable = Content(inode, Keep::kAll);
          inode.pending.clear();
        }
        break;
      case kOpRename: {
        const std::string from = NameOf(op.path1), to = NameOf(op.path2);
        current_names_[to] = current_names_.at(from);
        current_names_.erase(from);
        pending_names_.push_back({DirOp::kRename, from, to, -1});
        break;
      }
      case kOpUnlink:
        current_names_.erase(NameOf(op.path1));
        pending_names_.push_back({DirOp::kUnlink, NameOf(op.path1), "", -1});
        break;
      default:
        ADD_FAILURE() << "unknown record " << op.kind;
    }
  }

  // Every state a crash now may leave, each once (by its hash) in `seen`.
  void CrashStates(std::set<size_t>& seen, std::vector<FolderState>& states) const {
    const size_t n = pending_names_.size();
    std::vector<std::vector<bool>> subsets;
    if (n <= 8) {
      for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        std::vector<bool> subset(n);
        for (size_t i = 0; i < n; ++i) subset[i] = (mask >> i) & 1;
        subsets.push_back(subset);
      }
    } else {  // too many: every prefix, and all but one
      for (size_t k = 0; k <= n; ++k) {
        std::vector<bool> prefix(n, false), all_but(n, true);
        for (size_t i = 0; i < k; ++i) prefix[i] = true;
        subsets.push_back(prefix);
        if (k < n) all_but[k] = false, subsets.push_back(all_but);
      }
    }
    for (const std::vector<bool>& subset : subsets) {
      std::map<std::string, int> names = durable_names_;
      for (size_t i = 0; i < n; ++i) {
        if (!subset[i]) continue;
        const DirOp& op = pending_names_[i];
        if (op.kind == DirOp::kCreate) {
          names[op.name] = op.inode;
        } else if (op.kind == DirOp::kRename && names.count(op.name) != 0) {
          names[op.to] = names[op.name];
          names.erase(op.name);
        } else if (op.kind == DirOp::kUnlink) {
          names.erase(op.name);
        }
      }
      std::vector<int> dirty;
      for (const auto& [name, inode] : names) {
        if (!inodes_[inode].pending.empty()) dirty.push_back(inode);
      }
      size_t choices = 1;
      for (size_t i = 0; i < dirty.size(); ++i) choices *= 3;
      for (size_t choice = 0; choice < choices; ++choice) {
        std::map<int, Keep> keep;
        for (size_t i = 0, c = choice; i < dirty.size(); ++i, c /= 3) {
          keep[dirty[i]] = static_cast<Keep>(c % 3);
        }
        FolderState state;
        for (const auto& [name, inode] : names) {
          state[name] = Content(inodes_[inode], keep.count(inode) ? keep[inode] : Keep::kAll);
        }
        std::string key;
        for (const auto& [name, bytes] : state) key += name + '\0' + bytes + '\0';
        if (seen.insert(std::hash<std::string>()(key)).second) states.push_back(std::move(state));
      }
    }
  }

 private:
  static constexpr int kFolder = -1;
  struct Change {
    bool truncate;
    int64_t offset;  // the new size for a truncation
    std::string data;
  };
  struct Inode {
    std::string durable;
    std::vector<Change> pending;  // since the last fsync
  };
  struct DirOp {
    enum { kCreate, kRename, kUnlink } kind;
    std::string name, to;
    int inode;
  };
  // What reached the disk of a file's changes since its last fsync: all,
  // none, or the new size only (what the file grew by reads as zeros,
  // overwritten bytes keep their old content).
  enum class Keep { kAll, kNone, kZeros };

  static std::string Content(const Inode& inode, Keep keep) {
    std::string bytes = inode.durable;
    if (keep == Keep::kNone) return bytes;
    for (const Change& change : inode.pending) {
      if (change.truncate) {
        bytes.resize(change.offset);
        continue;
      }
      const size_t end = change.offset + change.data.size();
      if (keep == Keep::kAll) {
        if (bytes.size() < end) bytes.resize(end);
        bytes.replace(change.offset, change.data.size(), change.data);
      } else if (bytes.size() < end) {
        bytes.resize(end);  // the new size without the data: zeros; old data stays old
      }
    }
    return bytes;
  }

  std::string NameOf(const std::string& path) const {
    EXPECT_EQ(path.substr(0, folder_.size() + 1), folder_ + "/") << path;
    return path.substr(folder_.size() + 1);
  }
  int InodeOf(int fd) const { return descriptors_.at(fd); }

  std::string folder_;
  std::vector<Inode> inodes_;
  std::map<std::string, int> durable_names_, current_names_;
  std::vector<DirOp> pending_names_;  // since the folder's last fsync
  std::map<int, int> descriptors_;
};

// The integrity check and every row of every table, as a program that opens
// the catalogue at `path` read and write (applying its journal or log) sees it.
std::vector<std::string> AsAReaderSeesIt(const fs::path& path) {
  if (!fs::exists(path)) return {"no file"};
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"cannot open"};
  }
  std::vector<std::string> lines;
  auto query = [&](const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      lines.push_back("error: " + std::string(sqlite3_errmsg(db)));
      return;
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        line += std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL") + "|";
      }
      lines.push_back(line);
    }
    if (rc != SQLITE_DONE) lines.push_back("error: " + std::string(sqlite3_errmsg(db)));
    sqlite3_finalize(statement);
  };
  query("PRAGMA integrity_check");
  std::vector<std::string> tables;
  query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  for (size_t i = 1; i < lines.size(); ++i) tables.push_back(lines[i]);
  lines.resize(std::min<size_t>(lines.size(), 1));
  for (std::string table : tables) {
    if (table.rfind("error", 0) == 0) {
      lines.push_back(table);
      continue;
    }
    table.pop_back();  // the "|"
    lines.push_back("table " + table);
    query("SELECT * FROM \"" + table + "\" ORDER BY rowid");
  }
  sqlite3_close(db);
  return lines;
}

void Execute(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
}

enum class OldCatalogue { kAlone, kWithLogFrames, kWithHotJournal };

// Changes the catalogue at `target` as a later writer may leave it.
void LeaveBeside(const fs::path& target, OldCatalogue what) {
  if (what == OldCatalogue::kAlone) return;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(target.c_str(), &db), SQLITE_OK);
  const std::string changes =
      "CREATE TABLE later(x); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
      "INSERT INTO later SELECT hex(randomblob(100)) FROM n; DELETE FROM Ok_Song WHERE rowid < 5;";
  if (what == OldCatalogue::kWithLogFrames) {
    Execute(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    int set = 0;
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &set);
    Execute(db, changes);
    sqlite3_close(db);
    ASSERT_TRUE(fs::exists(target.string() + "-wal"));
    return;
  }
  // A transaction that spilled pages into the file, caught in the middle.
  Execute(db, "PRAGMA cache_size=1; BEGIN; " + changes);
  const std::string file = ReadBytes(target);
  const std::string journal = ReadBytes(target.string() + "-journal");
  Execute(db, "ROLLBACK");
  sqlite3_close(db);
  ASSERT_GT(journal.size(), 512u);
  ASSERT_NE(file, ReadBytes(target)) << "no page spilled before the commit";
  WriteBytes(target, file);
  WriteBytes(target.string() + "-journal", journal);
}

// A private folder under /dev/shm when that is a memory file system we may
// write, else `fallback`; removed at the end.
class StateFolder {
 public:
  explicit StateFolder(const fs::path& fallback) {
    char name[] = "/dev/shm/ktvcat-crash-states-XXXXXX";
    if (::mkdtemp(name) != nullptr) {
      path_ = name;
      owned_ = true;
    } else {
      path_ = fallback;
    }
  }
  ~StateFolder() {
    std::error_code ignored;
    if (owned_) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool owned_ = false;
};

fs::path RecorderPath() { return fs::path(KTVCAT_BIN_DIR) / "libktvcat_file_op_recorder.so"; }

class CrashStatesTest : public ::testing::TestWithParam<OldCatalogue> {};

TEST_P(CrashStatesTest, EveryStateHoldsTheOldOrTheNewCatalogueAndTheNextRunCleansUp) {
  ScratchFolder scratch("crash-states");
  const fs::path root = fs::canonical(scratch.path());
  const fs::path source = root / "new.mdb", old_source = root / "old.mdb";
  const fs::path folder = root / "target", target = folder / kTarget;
  mdbgen::WriteCatalogue({.songs = 30, .seed = 5, .now = kNow}, source.string());
  mdbgen::WriteCatalogue({.songs = 20, .seed = 9, .now = kNow}, old_source.string());
  fs::create_directories(folder);
  auto convert = [&](const fs::path& from, const fs::path& to, std::vector<std::string> before) {
    test_support::ProcessOptions options;
    options.argv = before;
    for (const std::string& argument :
         {test_support::KtvcatPath(), std::string("convert"), std::string("--quiet"),
          std::string("--now"), std::string(kNow), from.string(), to.string()}) {
      options.argv.push_back(argument);
    }
    return RunProcess(options);
  };
  const ProcessResult reference = convert(source, root / "reference.db", {});
  ASSERT_TRUE(reference.exited && reference.exit_status == 0) << reference.err;
  const std::vector<std::string> expected_new = AsAReaderSeesIt(root / "reference.db");
  ASSERT_EQ(expected_new.front(), "ok|");

  const ProcessResult old = convert(old_source, target, {});
  ASSERT_TRUE(old.exited && old.exit_status == 0) << old.err;
  LeaveBeside(target, GetParam());
  if (HasFatalFailure()) return;
  const FolderState initial = ReadFolder(folder);
  WriteFolder(initial, root / "copy");
  const std::vector<std::string> expected_old = AsAReaderSeesIt(root / "copy" / kTarget);
  ASSERT_EQ(expected_old.front(), "ok|");
  ASSERT_NE(expected_old, expected_new);

  // The recorded run.
  const fs::path log = root / "operations.log";
  std::string asan_options = "verify_asan_link_order=0";
  if (const char* given = std::getenv("ASAN_OPTIONS")) asan_options += std::string(":") + given;
  const ProcessResult recorded = convert(
      source, target,
      {"/usr/bin/env", "LD_PRELOAD=" + RecorderPath().string(), "KTVCAT_FS_LOG=" + log.string(),
       "KTVCAT_FS_FOLDER=" + folder.string(), "ASAN_OPTIONS=" + asan_options});
  ASSERT_TRUE(recorded.exited && recorded.exit_status == 0) << recorded.err;
  ASSERT_EQ(AsAReaderSeesIt(target), expected_new);
  const std::vector<Op> ops = ReadLog(log);
  ASSERT_GT(ops.size(), 20u) << "the recorder saw too little";
  std::set<size_t> seen;
  std::vector<FolderState> states;
  FileSystemModel model(folder.string(), initial);
  model.CrashStates(seen, states);
  for (const Op& op : ops) {
    model.Apply(op);
    model.CrashStates(seen, states);
  }
  // The last state with everything kept is the folder the run left.
  ASSERT_NE(std::find(states.begin(), states.end(), ReadFolder(folder)), states.end())
      << "the model does not replay to the folder the run left";

  // The states are built on a memory file system where there is one: the
  // next runs' fsyncs then cost nothing.
  const StateFolder states_root(root);
  const fs::path state_folder = states_root.path() / "state", copy = states_root.path() / "copy";
  ConversionOptions next;
  next.source_path = source.string();
  next.target_path = (state_folder / kTarget).string();
  next.song_row_pause = std::chrono::milliseconds(0);  // as `ktvcat convert` runs
  const double now = OleDateFromCivil({2026, 1, 1, 12, 0, 0});
  next.now = [now] { return now; };
  int old_states = 0, new_states = 0, failures = 0;
  for (const FolderState& state : states) {
    WriteFolder(state, state_folder);
    WriteFolder(state, copy);
    const std::vector<std::string> seen_there = AsAReaderSeesIt(copy / kTarget);
    const bool is_old = seen_there == expected_old, is_new = seen_there == expected_new;
    old_states += is_old;
    new_states += is_new;
    std::string problem;
    if (!is_old && !is_new) {
      problem = "the target is neither the old nor the new catalogue: " +
                (seen_there.empty() ? std::string("nothing") : seen_there.front());
    } else {
      try {
        RunConversion(next);
        const FolderState after = ReadFolder(state_folder);
        if (after.size() != 1 || after.count(kTarget) == 0) {
          problem = "the next run left " + std::to_string(after.size()) + " files";
        } else if (AsAReaderSeesIt(state_folder / kTarget) != expected_new) {
          problem = "the next run did not write the new catalogue";
        }
      } catch (const std::exception& e) {
        problem = std::string("the next run failed: ") + e.what();
      }
    }
    if (!problem.empty() && ++failures <= 5) {
      std::string names;
      for (const auto& [name, bytes] : state) {
        names += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
      }
      ADD_FAILURE() << problem << "; the state:" << names;
    }
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(old_states, 0);
  EXPECT_GT(new_states, 0);
  std::cout << ops.size() << " operations, " << states.size()
            << " distinct crash states: " << old_states << " with the old catalogue, " << new_states
            << " with the new one\n";
}

INSTANTIATE_TEST_SUITE_P(OldCatalogues, CrashStatesTest,
                         ::testing::Values(OldCatalogue::kAlone, OldCatalogue::kWithLogFrames,
                                           OldCatalogue::kWithHotJournal),
                         [](const ::testing::TestParamInfo<OldCatalogue>& info) {
                           switch (info.param) {
                             case OldCatalogue::kAlone:
                               return "Alone";
                             case OldCatalogue::kWithLogFrames:
                               return "WithLogFrames";
                             case OldCatalogue::kWithHotJournal:
                               return "WithHotJournal";
                           }
                           return "";
                         });

}  // namespace
}  // namespace ktvcat
