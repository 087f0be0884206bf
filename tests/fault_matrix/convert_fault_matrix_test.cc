// The fault matrix of `ktvcat convert`: for every way a run can go wrong (bad
// sources, bad targets, no permission, a full disk, no threads, a kill
// part-way through), the command ends within seconds with exit status 1 and a
// message that says what is wrong, leaves the catalogue that was there byte
// for byte as it was, and leaves no temporary file behind. Then what runs
// that overlap, signals and an existing catalogue's mode come to.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "access_samples.h"
#include "conversion/access/page_damage.h"
#include "conversion/diff/run_folder.h"
#include "conversion/platform/path.h"
#include "conversion/target/file_names.h"
#include "conversion/target/target_lock.h"
#include "conversion/target/temp_file.h"
#include "mdbgen/mdb_writer.h"
#include "process_runner.h"
#include "scratch_folder.h"
#include "sqlite_reader.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using mdbgen::ColumnKind;
using nlohmann::json;
using test_support::AccessSample;
using test_support::ChildProcess;
using test_support::kNobody;
using test_support::kNoGroup;
using test_support::KtvcatPath;
using test_support::ProcessOptions;
using test_support::ProcessResult;
using test_support::ReadFileBytes;
using test_support::RunningAsRoot;
using test_support::RunProcess;
using test_support::ScratchFolder;

constexpr char kNow[] = "2026-01-01T12:00:00";

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// A catalogue as the converter expects it, small, to be altered per case.
mdbgen::DatabaseSpec SmallCatalogue(int songs) {
  auto column = [](std::string name, ColumnKind kind, int size = 50) {
    return mdbgen::ColumnSpec{.name = std::move(name), .kind = kind, .size = size};
  };
  mdbgen::DatabaseSpec catalogue;
  catalogue.sort_order_lcid = 2052;
  catalogue.tables.push_back(
      {"OK_Language",
       {column("l_code", ColumnKind::kInteger), column("l_name", ColumnKind::kText)},
       {{1, "国语"}, {2, "粤语"}}});
  catalogue.tables.push_back(
      {"ok_songertype",
       {column("srt_code", ColumnKind::kInteger), column("srt_name", ColumnKind::kText)},
       {{1, "男歌手"}, {2, "女歌手"}}});
  catalogue.tables.push_back(
      {"ok_songtype",
       {column("st_code", ColumnKind::kInteger), column("st_name", ColumnKind::kText)},
       {{1, "流行"}}});
  catalogue.tables.push_back(
      {"OK_Songer",
       {column("SR_NUM", ColumnKind::kText, 20), column("SR_NAME", ColumnKind::kText, 100),
        column("SR_PHOTONO", ColumnKind::kText), column("SR_WORDCOUNT", ColumnKind::kInteger),
        column("SR_INPUTCODE", ColumnKind::kText), column("SR_IFSHOW", ColumnKind::kInteger),
        column("SR_SEX", ColumnKind::kInteger), column("SR_SEXNAME", ColumnKind::kText, 10),
        column("SR_ORDER", ColumnKind::kInteger), column("SRT_CODE", ColumnKind::kInteger)},
       {{"SR000001", "歌手甲", nullptr, 3, "GSJ", 1, 1, "男", 0, 1},
        {"SR000002", "歌手乙", nullptr, 3, "GSY", 1, 2, "女", 1, 2}}});
  mdbgen::TableSpec song{
      "ok_song",
      {column("S_Code", ColumnKind::kText, 20), column("S_NAME", ColumnKind::kText, 100),
       column("sr_num", ColumnKind::kText, 20), column("sr_num2", ColumnKind::kText, 20),
       column("s_singer1", ColumnKind::kText, 100), column("s_singer2", ColumnKind::kText, 100),
       column("L_code", ColumnKind::kInteger), column("st_code", ColumnKind::kInteger),
       column("s_wordcount", ColumnKind::kInteger), column("s_inputcode", ColumnKind::kText),
       column("s_copydest", ColumnKind::kText, 255), column("s_count", ColumnKind::kLongInteger),
       column("s_inputdate", ColumnKind::kDateTime), column("s_ifnew", ColumnKind::kText, 10),
       column("s_ifused", ColumnKind::kInteger)},
      {}};
  for (int i = 0; i < songs; ++i) {
    song.rows.push_back({"S" + std::to_string(100000 + i), "歌曲" + std::to_string(i), "SR000001",
                         nullptr, "歌手甲", nullptr, 1, 1, 2 + i % 5, "GQ", "D:\\songs",
                         i * 7 % 1000, "2025-12-20T10:00:00", "0", 1});
  }
  catalogue.tables.push_back(std::move(song));
  return catalogue;
}

mdbgen::TableSpec& Table(mdbgen::DatabaseSpec& catalogue, const std::string& name) {
  for (mdbgen::TableSpec& table : catalogue.tables) {
    if (table.name == name) return table;
  }
  throw std::runtime_error("no table " + name);
}

void DropColumn(mdbgen::TableSpec& table, const std::string& name) {
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (table.columns[i].name != name) continue;
    table.columns.erase(table.columns.begin() + static_cast<ptrdiff_t>(i));
    for (auto& row : table.rows) row.erase(row.begin() + static_cast<ptrdiff_t>(i));
    return;
  }
  throw std::runtime_error("no column " + name);
}

// Files and folders under `folder`, with their contents (large files by size
// and modification time), keyed by their paths relative to `root`. Links are
// not followed (a target may be a link that loops).
void SnapshotInto(const fs::path& root, const fs::path& folder,
                  std::map<std::string, std::string>* entries) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    // Not fs::relative: it follows links.
    const std::string key = entry.path().string().substr(root.string().size() + 1);
    struct stat info;
    if (lstat(entry.path().c_str(), &info) != 0) continue;
    std::string value =
        "mode " + std::to_string(info.st_mode) + " size " + std::to_string(info.st_size);
    if (S_ISREG(info.st_mode)) {
      if (info.st_size <= (16 << 20) && access(entry.path().c_str(), R_OK) == 0) {
        value += " bytes " + ReadFileBytes(entry.path());
      } else {
        value += " mtime " + std::to_string(info.st_mtim.tv_sec) + "." +
                 std::to_string(info.st_mtim.tv_nsec);
      }
    }
    (*entries)[key] = value;
    if (S_ISDIR(info.st_mode)) SnapshotInto(root, entry.path(), entries);
  }
}

// Everything under `root`, to tell that a run changed nothing.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  SnapshotInto(root, root, &entries);
  return entries;
}

// One run's surroundings: a private folder with a source, a target folder
// holding the previous catalogue, and how to run the command.
struct Sandbox {
  fs::path root;
  fs::path source;
  fs::path target_folder;
  fs::path target;
  std::optional<fs::path> tmpfs;  // mounted by the case, unmounted at the end
  ProcessOptions process;
  std::vector<std::string> extra_args;
};

using CaseSetup = std::function<void(Sandbox&)>;

struct FaultCase {
  const char* name;
  CaseSetup setup;
  // Texts that the message on stderr must hold, besides "ktvcat: ". "{source}",
  // "{target}" and "{target_folder}" stand for the paths of the run; "a|b"
  // accepts either text.
  std::vector<std::string> message_parts;
  // Kill the run once this text is on stderr (then check that a next, plain
  // run succeeds and clears the stale temporary file), instead of expecting exit status 1.
  const char* kill_after = nullptr;
};

// Names the case in test listings (instead of GoogleTest's dump of its bytes).
void PrintTo(const FaultCase& fault_case, std::ostream* out) { *out << fault_case.name; }

std::string Expand(std::string text, const Sandbox& box) {
  for (const auto& [key, value] :
       {std::pair<std::string, std::string>{"{source}", box.source.string()},
        {"{target}", box.target.string()},
        {"{target_folder}", box.target_folder.string()}}) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      at += value.size();
    }
  }
  return text;
}

void WriteSource(Sandbox& box, const mdbgen::DatabaseSpec& catalogue) {
  mdbgen::WriteDatabase(catalogue, box.source.string());
}

// A good source of 200 songs with one page of the song table damaged by `damage`.
void DamageSongPage(Sandbox& box, void (*damage)(std::vector<uint8_t>& bytes,
                                                 const test_support::TablePages& songs)) {
  mdbgen::WriteDatabase(SmallCatalogue(200), box.source.string());
  std::vector<uint8_t> bytes = test_support::LoadBytes(box.source);
  damage(bytes, test_support::LargestTable(bytes));
  test_support::SaveBytes(box.source, bytes);
}

void TruncateGoodSource(Sandbox& box, int percent) {
  mdbgen::WriteDatabase(SmallCatalogue(200), box.source.string());
  const auto size = fs::file_size(box.source);
  fs::resize_file(box.source, size * percent / 100);
}

// Runs the child as "nobody" when the test is root; otherwise file modes alone
// keep the test's own user out.
void AsUnprivilegedUser(Sandbox& box) {
  if (!RunningAsRoot()) return;
  box.process.uid = kNobody;
  box.process.gid = kNoGroup;
}

// The temporary files of runs into `target` in its folder.
std::vector<std::string> TemporaryFilesOf(const fs::path& target) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(platform::FolderOf(target.string()))) {
    const std::string name = entry.path().filename().string();
    if (IsTemporaryNameFor(target, name)) names.push_back(name);
  }
  return names;
}

// The catalogue that `mdbgen catalogue --songs 3000 --seed 1 --now
// 2026-06-01T00:00:00` writes, with the byte at `at` set to `value`.
void PokeGeneratedCatalogue(Sandbox& box, size_t at, uint8_t value) {
  mdbgen::WriteCatalogue({.songs = 3000, .seed = 1, .now = "2026-06-01T00:00:00"},
                         box.source.string());
  std::vector<uint8_t> bytes = test_support::LoadBytes(box.source);
  ASSERT_LT(at, bytes.size());
  ASSERT_NE(bytes[at], value);
  bytes[at] = value;
  test_support::SaveBytes(box.source, bytes);
}

// A small source whose song row 2 (on the second song page) is cut to three
// bytes by moving its offset: too short for the table's fixed columns.
void CutASongRowShort(std::vector<uint8_t>& bytes, const test_support::TablePages& songs) {
  const size_t offsets =
      test_support::PageStart(songs.data[1]) + test_support::kJet4RowCountOffset + 2;
  const uint32_t row1_start = test_support::Get16(bytes, offsets + 2) & 0x1fff;
  test_support::Put16(bytes, offsets + 4, row1_start - 3);
}

// As root: makes the target folder shared (sticky, writable by everyone)
// and plants there, as "nobody", a link to a file of root's outside it.
void PlantOthersLink(Sandbox& box, bool text_victim) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root, to plant a link as another user";
  mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
  ASSERT_EQ(chmod(box.target_folder.c_str(), 01777), 0);
  const fs::path victim = box.root / "victim.db";
  if (text_victim) {
    WriteFile(victim, "root's notes\n");
  } else {
    fs::copy_file(box.target, victim);
  }
  box.target = box.target_folder / "shared.db";
  fs::create_symlink(victim, box.target);
  ASSERT_EQ(lchown(box.target.c_str(), kNobody, kNoGroup), 0);
}

// As root: makes the target folder shared and plants there, as "nobody", a
// link "dir" to a folder of root's that only root may enter, holding a text
// file of root's. The target is a name under the link; with
// `through_own_link`, a link of root's own that names a file under "dir".
void PlantOthersFolderLink(Sandbox& box, bool through_own_link) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root, to plant a link as another user";
  mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
  ASSERT_EQ(chmod(box.target_folder.c_str(), 01777), 0);
  const fs::path private_folder = box.root / "private";
  fs::create_directory(private_folder);
  ASSERT_EQ(chmod(private_folder.c_str(), 0700), 0);
  WriteFile(private_folder / "precious.txt", "root's notes\n");
  const fs::path planted = box.target_folder / "dir";
  fs::create_symlink(private_folder, planted);
  ASSERT_EQ(lchown(planted.c_str(), kNobody, kNoGroup), 0);
  box.target = planted / "precious.txt";
  if (through_own_link) {
    box.target = box.target_folder / "mine.db";
    fs::create_symlink("dir/precious.txt", box.target);
  }
  box.extra_args = {"--force"};
}

// A folder under `root` whose path is at least `length` bytes long.
fs::path DeepFolder(const fs::path& root, size_t length) {
  fs::path folder = root;
  while (folder.string().size() < length) folder /= std::string(100, 'd');
  fs::create_directories(folder);
  return folder;
}

const std::vector<FaultCase>& Cases() {
  static const std::vector<FaultCase> cases = {
      {"EmptySource",
       [](Sandbox& box) { WriteFile(box.source, ""); },
       {"{source}", "the file is empty"}},
      {"RandomBytes",
       [](Sandbox& box) {
         std::mt19937 random(8);
         std::string bytes(64 * 1024, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         WriteFile(box.source, bytes);
       },
       {"{source}", "not an Access database"}},
      {"TruncatedAtTenPercent",
       [](Sandbox& box) { TruncateGoodSource(box, 10); },
       {"{source}", "truncated"}},
      {"TruncatedAtHalf",
       [](Sandbox& box) { TruncateGoodSource(box, 50); },
       {"{source}", "damaged or truncated"}},
      {"TruncatedAtNinetyPercent",
       [](Sandbox& box) { TruncateGoodSource(box, 90); },
       {"{source}", "truncated"}},
      {"SqliteFileAsSource",
       [](Sandbox& box) { fs::copy_file(box.target, box.source); },
       {"{source}", "not an Access database"}},
      {"DirectoryAsSource",
       [](Sandbox& box) { fs::create_directory(box.source); },
       {"{source}", "directory"}},
      {"UnreadableSource",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         fs::permissions(box.source, fs::perms::none);
         AsUnprivilegedUser(box);
         if (RunningAsRoot()) {
           ASSERT_EQ(chown(box.target_folder.c_str(), kNobody, kNoGroup), 0);
         }
       },
       {"{source}", "Permission denied"}},
      {"PasswordProtected",
       [](Sandbox& box) { fs::copy_file(AccessSample("passwordV2000.mdb"), box.source); },
       {"{source}", "password-protected"}},
      {"MissingTable",
       [](Sandbox& box) {
         mdbgen::DatabaseSpec catalogue = SmallCatalogue(5);
         std::erase_if(catalogue.tables, [](const auto& t) { return t.name == "ok_songtype"; });
         WriteSource(box, catalogue);
       },
       {"{source}", "ok_songtype"}},
      {"MissingColumn",
       [](Sandbox& box) {
         mdbgen::DatabaseSpec catalogue = SmallCatalogue(5);
         DropColumn(Table(catalogue, "ok_song"), "s_inputcode");
         WriteSource(box, catalogue);
       },
       {"ok_song", "No column \"s_inputcode\"", "{source}"}},
      {"IfUsedStoredAsText",
       [](Sandbox& box) {
         mdbgen::DatabaseSpec catalogue = SmallCatalogue(5);
         mdbgen::TableSpec& song = Table(catalogue, "ok_song");
         song.columns.back().kind = ColumnKind::kText;
         for (auto& row : song.rows) row.back() = "1";
         WriteSource(box, catalogue);
       },
       {"ok_song", "Data type mismatch in criteria expression.", "\"s_ifused\" (Text)",
        "{source}"}},
      {"DuplicateSongCodes",
       [](Sandbox& box) {
         mdbgen::DatabaseSpec catalogue = SmallCatalogue(5);
         mdbgen::TableSpec& song = Table(catalogue, "ok_song");
         song.rows[3][0] = song.rows[1][0];
         WriteSource(box, catalogue);
       },
       {"ok_song, row 4 in the order copied: duplicate code", "rows 2 (", "and 4 (",
        "of ok_song in storage order share it", "UNIQUE constraint failed: Ok_Song.S_Code"}},
      {"ZeroedSongPage",
       [](Sandbox& box) {
         DamageSongPage(box,
                        [](std::vector<uint8_t>& bytes, const test_support::TablePages& songs) {
                          test_support::ZeroPage(bytes, songs.data[2]);
                        });
       },
       {"ok_song", "{source}", "its definition records 200 rows, but a full read finds",
        "listed among its data pages, is zeroed or belongs to something else"}},
      {"SongPageCopiedOverAnother",
       [](Sandbox& box) {
         DamageSongPage(box,
                        [](std::vector<uint8_t>& bytes, const test_support::TablePages& songs) {
                          test_support::CopyPage(bytes, songs.data[0], songs.data[1]);
                        });
       },
       // Identical pages are valid content: the copied songs' codes then
       // clash with the catalogue's key.
       {"ok_song", "duplicate code \"S100000\"", "share it"}},
      {"TargetFolderMissing",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.root / "no-such-folder" / "song.db";
       },
       {"{target}", "does not exist"}},
      {"TargetIsDirectory",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.target_folder / "catalogue.db";
         fs::create_directory(box.target);
       },
       {"{target}", "is a folder, not a file"}},
      {"ReadOnlyTargetFolder",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         fs::permissions(box.target_folder, fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::group_read | fs::perms::group_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
         AsUnprivilegedUser(box);
       },
       {"{target_folder}", "Permission denied"}},
      {"FullDisk",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(3000), box.source.string());
         const std::string previous = ReadFileBytes(box.target);
         if (RunningAsRoot()) {
           const fs::path disk = box.root / "disk";
           fs::create_directory(disk);
           const std::string size = "size=" + std::to_string(previous.size() + 64 * 1024);
           if (mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()) == 0) {
             box.tmpfs = disk;
             box.target_folder = disk;
             box.target = disk / "song.db";
             WriteFile(box.target, previous);
             return;
           }
         }
         box.process.file_size_limit = 64 * 1024;  // no mount: a file-size limit instead
       },
       {"ok_song", "disk is full|disk I/O error"}},
      {"KilledInTheSongTable",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(400), box.source.string());
         box.extra_args = {"--row-pause-ms", "20"};
         box.process.kill_delay = std::chrono::milliseconds(500);
       },
       {},
       "OK_SONGTYPE:"},
      {"GigabyteOfZeros",
       [](Sandbox& box) {
         WriteFile(box.source, "");
         fs::resize_file(box.source, 1ull << 30);  // sparse
       },
       {"{source}", "not an Access database"}},
      {"DeviceAsTarget",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         // As root a null device of our own (a run that replaced it would
         // replace only that); otherwise the system's, which we may not replace.
         box.target = "/dev/null";
         if (RunningAsRoot()) {
           box.target = box.target_folder / "null";
           ASSERT_EQ(mknod(box.target.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         }
       },
       {"{target}", "it is a character device, not a file"}},
      {"FifoAsTarget",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.target_folder / "pipe.db";
         ASSERT_EQ(mkfifo(box.target.c_str(), 0644), 0);
       },
       {"{target}", "it is a FIFO (named pipe), not a file"}},
      {"DanglingLinkAsTarget",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.target_folder / "link.db";
         fs::create_symlink(box.target_folder / "gone.db", box.target);
       },
       {"{target}", "which does not exist (a dangling link)"}},
      {"LoopingLinkAsTarget",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.target_folder / "a.db";
         fs::create_symlink(box.target_folder / "b.db", box.target);
         fs::create_symlink(box.target, box.target_folder / "b.db");
       },
       {"{target}", "it is a symbolic link that loops"}},
      {"AccessFileAsTarget",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.target_folder / "Song.mdb";  // SOURCE and TARGET swapped
         fs::copy_file(box.source, box.target);
       },
       {"{target}", "not an SQLite database, so it is left alone", "--force"}},
      {"TargetNameTooLong",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.target_folder / std::string(256, 'n');
       },
       {"256 bytes long; a file name holds at most 255 bytes"}},
      {"TargetPathTooLongForSqlite",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = DeepFolder(box.target_folder, LongestSqlitePath()) / "song.db";
       },
       {"{target}", "SQLite opens files by paths of at most"}},
      // One byte of a row offset damaged: the rows around it would decode as
      // NULLs and drop out of the selection without a word.
      {"DamagedRowOffsetOfASinger",
       [](Sandbox& box) { PokeGeneratedCatalogue(box, 61522, 0xce); },
       {"{source}", "OK_Songer", "page 15, row ", "is damaged"}},
      {"DamagedRowOffsetOfASong",
       [](Sandbox& box) { PokeGeneratedCatalogue(box, 434192, 0x2f); },
       {"{source}", "ok_song", "page 106, row ", "is damaged"}},
      {"SongRowTooShortForItsFixedColumns",
       [](Sandbox& box) { DamageSongPage(box, CutASongRowShort); },
       {"{source}", "ok_song", ", row 2 is damaged: it is 3 bytes long, too short for"}},
      {"FifoAtTheLockName",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         ASSERT_EQ(mkfifo(LockPathFor(box.target).c_str(), 0644), 0);
       },
       {"{target_folder}/.song.db.ktvcat-lock", "it is not a regular file"}},
      {"FifoAtTheLockNameWhileWaiting",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         ASSERT_EQ(mkfifo(LockPathFor(box.target).c_str(), 0644), 0);
         box.extra_args = {"--wait"};
       },
       {"{target_folder}/.song.db.ktvcat-lock", "it is not a regular file"}},
      {"LinkAtTheLockName",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         fs::create_symlink(box.root / "elsewhere", LockPathFor(box.target));
       },
       {"{target_folder}/.song.db.ktvcat-lock", "a symbolic link is there"}},
      // Someone else's link in a shared (sticky, world-writable) folder, to a
      // file outside it: not followed, even by root, whatever the system's
      // protected_symlinks setting.
      {"OthersLinkInASharedFolder",
       [](Sandbox& box) { PlantOthersLink(box, /*text_victim=*/false); },
       {"{target}", "belongs to another user (uid 65534)", "is not followed"}},
      {"OthersLinkInASharedFolderToATextFileWithForce",
       [](Sandbox& box) {
         PlantOthersLink(box, /*text_victim=*/true);
         box.extra_args = {"--force"};
       },
       {"{target}", "belongs to another user (uid 65534)", "is not followed"}},
      // The same for a link planted as a folder of the path (the target and
      // its lock lie under it), also when the path reaches it through a link.
      {"OthersFolderLinkInASharedFolder",
       [](Sandbox& box) { PlantOthersFolderLink(box, /*through_own_link=*/false); },
       {"{target_folder}/dir", "belongs to another user (uid 65534)", "is not followed"}},
      {"OthersFolderLinkInsideALinkInASharedFolder",
       [](Sandbox& box) { PlantOthersFolderLink(box, /*through_own_link=*/true); },
       {"{target_folder}/dir", "belongs to another user (uid 65534)", "is not followed"}},
      // A journal beside a file that is not SQLite (replaced with --force)
      // cannot be settled into it, and would be applied to the new file.
      {"JournalBesideAFileThatIsNotSqliteWithForce",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.target = box.target_folder / "notes.txt";
         WriteFile(box.target, "notes");
         WriteFile(box.target.string() + "-journal", "a journal of something");
         box.extra_args = {"--force"};
       },
       {"{target}-journal lies beside it", "is not an SQLite database"}},
      // No descriptor to spare: said as what it is, never taken for a
      // target that is not a catalogue.
      {"OpenFileLimitOfFour",
       [](Sandbox& box) {
#if defined(__SANITIZE_ADDRESS__)
         // UBSan's check of an object's dynamic type probes memory through a
         // pipe of its own, which four descriptors leave no room for: it then
         // reports every virtual call as a bad one. The normal build runs it.
         GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         box.process.open_files_limit = 4;
         box.process.without_leak_check = true;
       },
       {"Too many open files"}},
      // A file-size limit (ulimit -f) fails the write that passes it, as a
      // full disk does, instead of killing the run with SIGXFSZ.
      {"FileSizeLimit",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(3000), box.source.string());
         box.process.file_size_limit = 64 * 1024;
       },
       {"ok_song", "disk I/O error|disk is full|File too large"}},
      {"ProcessLimitOfOneThread",
       [](Sandbox& box) {
         mdbgen::WriteDatabase(SmallCatalogue(5), box.source.string());
         AsUnprivilegedUser(box);  // root is not held by process limits
         box.process.process_limit = 1;
         box.process.without_leak_check = true;
       },
       {"cannot create a thread", "ulimit -u"}},
  };
  return cases;
}

class ConvertSandboxTest : public ::testing::Test {
 protected:
  // The catalogue that the player already has: converted once from a small source.
  static void SetUpTestSuite() {
    const ScratchFolder folder("fault-matrix");
    const std::string source = folder.File("previous.mdb");
    mdbgen::WriteDatabase(SmallCatalogue(3), source);
    const ProcessResult run = RunProcess({.argv = {KtvcatPath(), "convert", "--quiet", "--now",
                                                   kNow, source, folder.File("previous.db")}});
    ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
    previous_catalogue_ = ReadFileBytes(folder.File("previous.db"));
    ASSERT_FALSE(previous_catalogue_.empty());
  }

  void SetUp() override {
    box_.root = folder_.path();
    fs::permissions(box_.root, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);  // "nobody" may enter
    box_.source = box_.root / "Song.mdb";
    box_.target_folder = box_.root / "venue";
    fs::create_directory(box_.target_folder);
    fs::permissions(box_.target_folder, fs::perms::owner_all | fs::perms::group_read |
                                            fs::perms::group_exec | fs::perms::others_read |
                                            fs::perms::others_exec);
    box_.target = box_.target_folder / "song.db";
    WriteFile(box_.target, previous_catalogue_);
  }

  // The scratch folder goes after this, with everything in it.
  void TearDown() override {
    if (box_.tmpfs) umount2(box_.tmpfs->c_str(), MNT_DETACH);
  }

  ProcessResult Convert() { return RunProcess(ConvertOptions()); }

  ProcessOptions ConvertOptions() const {
    ProcessOptions options = box_.process;
    options.argv = {KtvcatPath(), "convert", "--now", kNow};
    options.argv.insert(options.argv.end(), box_.extra_args.begin(), box_.extra_args.end());
    options.argv.push_back(box_.source.string());
    options.argv.push_back(box_.target.string());
    options.timeout = std::chrono::seconds(30);
    return options;
  }

  // A run slow enough to be caught in the song table, sent `signal` there.
  ProcessOptions SlowRunStoppedBy(int signal) const {
    ProcessOptions options = ConvertOptions();
    options.argv.insert(options.argv.begin() + 2, {"--row-pause-ms", "20"});
    options.kill_after_stderr = "OK_SONGTYPE:";
    options.kill_delay = std::chrono::milliseconds(500);
    options.kill_signal = signal;
    return options;
  }

  // The target, the folder and the lock as a cancelled run must leave them.
  void ExpectPreviousCatalogueAndNothingElse() {
    EXPECT_EQ(ReadFileBytes(box_.target), previous_catalogue_) << "the old catalogue was touched";
    EXPECT_TRUE(TemporaryFilesOf(box_.target).empty());
    EXPECT_FALSE(fs::exists(LockPathFor(box_.target)));
  }

  static inline std::string previous_catalogue_;
  ScratchFolder folder_{"fault-case"};
  Sandbox box_;
};

class ConvertFaultMatrixTest : public ConvertSandboxTest,
                               public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ConvertFaultMatrixTest, FailsCleanlyAndKeepsTheCatalogue) {
  const FaultCase& fault = GetParam();
  fault.setup(box_);
  if (IsSkipped() || HasFatalFailure()) return;
  const auto before = Snapshot(box_.root);

  if (fault.kill_after != nullptr) box_.process.kill_after_stderr = fault.kill_after;
  const ProcessResult run = Convert();
  SCOPED_TRACE("stderr: " + run.err);
  if (getenv("KTVCAT_SHOW_MESSAGES") != nullptr) std::cout << run.err;

  // Ends by itself, never by the watchdog (a hang, not a slow run).
  EXPECT_FALSE(run.timed_out) << "no end after " << run.elapsed.count() << " ms";

  if (fault.kill_after != nullptr) {
    ASSERT_TRUE(run.killed_on_cue) << "the run ended before the song table: " << run.exit_status;
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(ReadFileBytes(box_.target), previous_catalogue_) << "the old catalogue was touched";
    ASSERT_EQ(TemporaryFilesOf(box_.target).size(), 1u) << "a killed run leaves its partial file";

    // The next run succeeds, replaces the catalogue and clears the stale file.
    box_.extra_args.clear();
    box_.process.kill_after_stderr.reset();
    const ProcessResult next = Convert();
    ASSERT_TRUE(next.exited) << next.err;
    EXPECT_EQ(next.exit_status, 0) << next.err;
    EXPECT_TRUE(TemporaryFilesOf(box_.target).empty());
    EXPECT_FALSE(fs::exists(LockPathFor(box_.target)));
    EXPECT_NE(ReadFileBytes(box_.target), previous_catalogue_);
    EXPECT_NE(next.out.find("converted 6 tables"), std::string::npos) << next.out;
    EXPECT_NE(next.out.find(" 400 rows"), std::string::npos) << next.out;
    return;
  }

  ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exit_status, 1);
  const size_t message_at = run.err.find("ktvcat: ");
  EXPECT_TRUE(message_at != std::string::npos &&
              (message_at == 0 || run.err[message_at - 1] == '\n'))
      << "no line starting with \"ktvcat: \"";
  for (const std::string& part : fault.message_parts) {
    const std::string expected = Expand(part, box_);
    bool found = false;
    for (size_t from = 0; from <= expected.size();) {
      size_t bar = expected.find('|', from);
      if (bar == std::string::npos) bar = expected.size();
      found = found || run.err.find(expected.substr(from, bar - from)) != std::string::npos;
      from = bar + 1;
    }
    EXPECT_TRUE(found) << "the message does not say \"" << expected << "\"";
  }
  EXPECT_EQ(Snapshot(box_.root), before) << "the run changed files it had to leave alone";
  // The snapshot covers every target; this says it plainly for the catalogue.
  if (box_.target == box_.target_folder / "song.db") {
    EXPECT_TRUE(ReadFileBytes(box_.target) == previous_catalogue_)
        << "the old catalogue was touched";
  }
}

// Waits until a run holds the lock of `target` (its lock file exists).
bool LockFileAppears(const fs::path& target) {
  for (int i = 0; i < 2000 && !fs::exists(LockPathFor(target)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(LockPathFor(target));
}

TEST_F(ConvertSandboxTest, ASecondRunFailsAtOnceAndTheCancelledFirstKeepsTheCatalogue) {
  mdbgen::WriteDatabase(SmallCatalogue(400), box_.source.string());
  auto first = std::async(std::launch::async, RunProcess, SlowRunStoppedBy(SIGTERM));
  ASSERT_TRUE(LockFileAppears(box_.target));
  const ProcessResult second = Convert();
  EXPECT_TRUE(second.exited && second.exit_status == 1) << second.err;
  EXPECT_NE(second.err.find("ktvcat: another run is writing " + box_.target.string()),
            std::string::npos)
      << second.err;
  EXPECT_LT(second.elapsed.count(), 5000) << "the second run waited";
  const ProcessResult cancelled = first.get();
  EXPECT_TRUE(cancelled.killed_on_cue) << cancelled.err;
  EXPECT_TRUE(cancelled.exited && cancelled.exit_status == 143) << cancelled.err;
  ExpectPreviousCatalogueAndNothingElse();
}

TEST_F(ConvertSandboxTest, AWaitingRunFinishesAfterTheFirstIsCancelled) {
  mdbgen::WriteDatabase(SmallCatalogue(400), box_.source.string());
  auto first = std::async(std::launch::async, RunProcess, SlowRunStoppedBy(SIGINT));
  ASSERT_TRUE(LockFileAppears(box_.target));
  box_.extra_args = {"--wait"};
  const ProcessResult second = Convert();
  const ProcessResult cancelled = first.get();
  EXPECT_TRUE(cancelled.exited && cancelled.exit_status == 130) << cancelled.err;
  ASSERT_TRUE(second.exited && second.exit_status == 0) << second.err;
  EXPECT_NE(second.err.find("waiting for another run to finish writing"), std::string::npos)
      << second.err;
  EXPECT_NE(second.out.find(" 400 rows"), std::string::npos) << second.out;
  EXPECT_NE(ReadFileBytes(box_.target), previous_catalogue_);
  EXPECT_TRUE(TemporaryFilesOf(box_.target).empty());
  EXPECT_FALSE(fs::exists(LockPathFor(box_.target)));
}

// "converted in" is the time of the conversion: the wait is counted apart.
TEST_F(ConvertSandboxTest, AWaitingRunCountsItsWaitApart) {
  mdbgen::WriteDatabase(SmallCatalogue(400), box_.source.string());
  auto first = std::async(std::launch::async, RunProcess, SlowRunStoppedBy(SIGINT));
  ASSERT_TRUE(LockFileAppears(box_.target));
  box_.extra_args = {"--wait", "--json"};
  const ProcessResult second = Convert();
  const ProcessResult cancelled = first.get();
  ASSERT_TRUE(second.exited && second.exit_status == 0) << second.err;
  const nlohmann::json report = nlohmann::json::parse(second.out);
  const double waited = report["waited_seconds"].get<double>();
  const double converted = report["elapsed_seconds"].get<double>();
  // The first run holds the lock for at least the 500 ms before its signal.
  EXPECT_GE(waited, 0.4) << second.out;
  EXPECT_LE(waited + converted, second.elapsed.count() / 1000.0) << second.out;
}

TEST_F(ConvertSandboxTest, EachCancellingSignalEndsWithItsStatusAndKeepsTheCatalogue) {
  mdbgen::WriteDatabase(SmallCatalogue(400), box_.source.string());
  const std::pair<int, int> cases[] = {{SIGTERM, 143}, {SIGHUP, 129}, {SIGINT, 130}};
  for (const auto& [signal, status] : cases) {
    const ProcessResult run = RunProcess(SlowRunStoppedBy(signal));
    EXPECT_TRUE(run.killed_on_cue) << signal;
    EXPECT_TRUE(run.exited && run.exit_status == status)
        << "signal " << signal << ": status " << run.exit_status << ", " << run.err;
    EXPECT_NE(run.err.find("ktvcat: the conversion was cancelled"), std::string::npos);
    ExpectPreviousCatalogueAndNothingElse();
  }
}

// Closing a terminal sends SIGHUP twice (from the shell and the kernel); an
// impatient user presses Ctrl-C again. The second signal must not end the
// run before it has removed its partial file and its lock; the status is the
// first signal's.
TEST_F(ConvertSandboxTest, ASignalSentTwiceInARowStillLeavesNothing) {
  mdbgen::WriteDatabase(SmallCatalogue(400), box_.source.string());
  const std::pair<int, int> cases[] = {{SIGHUP, 129}, {SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& [signal, status] : cases) {
    ProcessOptions options = SlowRunStoppedBy(signal);
    options.kill_signal_times = 2;
    const ProcessResult run = RunProcess(options);
    EXPECT_TRUE(run.killed_on_cue) << signal;
    EXPECT_TRUE(run.exited && run.exit_status == status)
        << "signal " << signal << ": " << (run.exited ? "status " : "ended by signal ")
        << (run.exited ? run.exit_status : run.signal) << ", " << run.err;
    EXPECT_NE(run.err.find("ktvcat: the conversion was cancelled"), std::string::npos) << run.err;
    ExpectPreviousCatalogueAndNothingElse();
  }
}

// What README promises of a rebuild: the same source and clock give the same
// content on every path (the schema text, every row with its rowid, each
// value with its type), and the same bytes on the unwatched one. The paced
// run (--row-pause-ms, as the window) writes both song tables on one
// connection; a run with no thread to spare for the hot-song writer (here a
// user of its own under ulimit -u 3) falls back to one connection as well.
TEST_F(ConvertSandboxTest, EveryPathGivesTheSameContentAndTheUnwatchedOneTheSameBytes) {
  mdbgen::WriteCatalogue({.songs = 600, .seed = 1, .now = "2026-06-01T00:00:00"},
                         box_.source.string());
  ASSERT_EQ(chmod(box_.target_folder.c_str(), 0777), 0);  // for the user of its own
  auto convert = [&](const std::string& name, std::vector<std::string> extra,
                     std::optional<unsigned long> process_limit) {
    box_.target = box_.target_folder / name;
    box_.extra_args = std::move(extra);
    box_.extra_args.push_back("--quiet");  // no display thread: the limit counts the job's own
    ProcessOptions options = ConvertOptions();
    if (process_limit) {
      // A user id no process has, so that no other process counts against the limit.
      options.uid = 54321;
      options.gid = 54321;
      options.process_limit = process_limit;
      options.without_leak_check = true;
    }
    const ProcessResult run = RunProcess(options);
    EXPECT_TRUE(run.exited && run.exit_status == 0) << name << ": " << run.err;
    return box_.target.string();
  };
  const std::string unwatched = convert("unwatched.db", {}, std::nullopt);
  const std::string again = convert("again.db", {}, std::nullopt);
  const std::string paced = convert("paced.db", {"--row-pause-ms", "1"}, std::nullopt);
  EXPECT_TRUE(ReadFileBytes(again) == ReadFileBytes(unwatched)) << "the unwatched run's bytes";
  const test_support::Rows content = test_support::CatalogueContent(unwatched);
  ASSERT_GT(content.size(), 1200u);
  EXPECT_TRUE(test_support::CatalogueContent(paced) == content) << "the paced run's content";
  if (RunningAsRoot()) {
    // Three tasks leave the hot-song writer none, as a rule: a thread that
    // has just ended may still be counted for a moment, or not yet, so the
    // run is repeated until it has taken the other path (its index pages are
    // packed otherwise), which it does nearly always at once.
    bool fell_back = false;
    for (int attempt = 0; attempt < 8 && !fell_back; ++attempt) {
      const std::string run = convert("fallen-back.db", {}, 3);
      EXPECT_TRUE(test_support::CatalogueContent(run) == content)
          << "the content of a run under ulimit -u 3";
      fell_back = ReadFileBytes(run) != ReadFileBytes(unwatched);
    }
    EXPECT_TRUE(fell_back) << "no run under ulimit -u 3 fell back to one connection";
  }
}

TEST_F(ConvertSandboxTest, TheNewCatalogueKeepsTheModeAndOwnerOfTheOld) {
  mdbgen::WriteDatabase(SmallCatalogue(5), box_.source.string());
  ASSERT_EQ(chmod(box_.target.c_str(), 0640), 0);
  if (RunningAsRoot()) {
    ASSERT_EQ(chown(box_.target.c_str(), kNobody, kNoGroup), 0);
  }
  const ProcessResult run = Convert();
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
  struct stat info;
  ASSERT_EQ(stat(box_.target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (RunningAsRoot()) {
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNoGroup);
  }
  EXPECT_NE(ReadFileBytes(box_.target), previous_catalogue_);
}

TEST_F(ConvertSandboxTest, ForceReplacesAFileThatIsNotACatalogue) {
  mdbgen::WriteDatabase(SmallCatalogue(5), box_.source.string());
  box_.target = box_.target_folder / "Song.mdb";
  fs::copy_file(box_.source, box_.target);
  box_.extra_args = {"--force"};
  const ProcessResult run = Convert();
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
  EXPECT_EQ(ReadFileBytes(box_.target).substr(0, 16), std::string("SQLite format 3\0", 16));
}

TEST_F(ConvertSandboxTest, ATargetNameTooLongForATemporaryNameOfItsOwnStillConverts) {
  mdbgen::WriteDatabase(SmallCatalogue(5), box_.source.string());
  std::string name;
  for (int i = 0; i < 83; ++i) name += "歌";  // 249 bytes
  box_.target = box_.target_folder / (name + ".db");
  const ProcessResult run = Convert();
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
  EXPECT_EQ(ReadFileBytes(box_.target).substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_TRUE(TemporaryFilesOf(box_.target).empty());
}

// Runs `sql` on an open connection; fails the test with SQLite's message.
void Execute(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error != nullptr ? error : "");
  sqlite3_free(error);
}

// Opens the catalogue at `path` as a player does (read and write, so that
// SQLite applies whatever journal or log it finds beside it) and returns the
// integrity check's verdict and every row of every table, in rowid order.
std::vector<std::string> ReadAsAPlayerDoes(const fs::path& path) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  std::vector<std::string> lines;
  auto query = [&](const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      lines.push_back("error: " + std::string(sqlite3_errmsg(db)));
      return;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        line += std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL") + "|";
      }
      lines.push_back(line);
    }
    sqlite3_finalize(statement);
  };
  query("PRAGMA integrity_check");
  std::vector<std::string> tables;
  {
    const size_t before = lines.size();
    query("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    for (size_t i = before; i < lines.size(); ++i) tables.push_back(lines[i]);
    lines.resize(before);
  }
  for (std::string table : tables) {
    table.pop_back();  // the "|"
    lines.push_back("table " + table);
    query("SELECT * FROM \"" + table + "\" ORDER BY rowid");
  }
  sqlite3_close(db);
  return lines;
}

// An unpaced run writes the hot-song table into a second temporary file while
// it writes the song table. Killed while both files exist, it leaves the old
// catalogue as it was; the next run removes both files and succeeds.
TEST_F(ConvertSandboxTest, AKillWhileBothSongTablesAreWrittenLeavesTheCatalogueAndBothFilesGo) {
  mdbgen::WriteCatalogue({.songs = 40000, .seed = 3, .now = kNow}, box_.source.string());
  ChildProcess run(ConvertOptions());
  bool both_files = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!both_files && !run.OutputsClosed() && std::chrono::steady_clock::now() < deadline) {
    both_files = TemporaryFilesOf(box_.target).size() == 2;
    if (both_files) {
      run.Signal(SIGKILL);
    } else {
      run.ReadUntil([](const std::string&) { return false; }, std::chrono::milliseconds(1));
    }
  }
  const ProcessResult killed = run.Wait();
  ASSERT_TRUE(both_files) << "the run never had two temporary files: " << killed.exit_status << ", "
                          << killed.err;
  EXPECT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(ReadFileBytes(box_.target), previous_catalogue_) << "the old catalogue was touched";
  EXPECT_EQ(TemporaryFilesOf(box_.target).size(), 2u);

  const ProcessResult next = Convert();
  ASSERT_TRUE(next.exited && next.exit_status == 0) << next.err;
  EXPECT_TRUE(TemporaryFilesOf(box_.target).empty());
  EXPECT_FALSE(fs::exists(LockPathFor(box_.target)));
  EXPECT_NE(next.out.find("converted 6 tables"), std::string::npos) << next.out;
  const std::vector<std::string> content = ReadAsAPlayerDoes(box_.target);
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content[0], "ok|");
  const auto hot = std::find(content.begin(), content.end(), "table Ok_Song_Hot");
  ASSERT_NE(hot, content.end());
  const auto after_hot = std::find_if(
      hot + 1, content.end(), [](const std::string& line) { return line.rfind("table ", 0) == 0; });
  EXPECT_GT(after_hot - hot - 1, 30000);
}

// Leaves at `target` what a writer of the old catalogue may leave beside it.
enum class LeftBeside { kLogWithFrames, kHotJournal, kJournalAndLogOfARemovedFile };

void LeaveBeside(const fs::path& target, LeftBeside what) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  const std::string many_rows =
      "CREATE TABLE junk(x); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO junk SELECT randomblob(300) FROM n; DELETE FROM Ok_Song;";
  if (what == LeftBeside::kLogWithFrames) {
    Execute(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    int set = 0;
    ASSERT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &set), SQLITE_OK);
    ASSERT_EQ(set, 1);
    Execute(db, many_rows);
    sqlite3_close(db);
    ASSERT_GT(fs::file_size(target.string() + "-wal"), 100000u) << "no frames in the log";
    return;
  }
  // A transaction that spills changed pages into the file, caught in the
  // middle: the file and its journal as a writer that crashed leaves them.
  Execute(db, "PRAGMA cache_size=2; BEGIN; " + many_rows);
  const std::string file = ReadFileBytes(target);
  const std::string journal = ReadFileBytes(target.string() + "-journal");
  Execute(db, "ROLLBACK");
  sqlite3_close(db);
  ASSERT_GT(journal.size(), 512u) << "no journal";
  ASSERT_NE(file, ReadFileBytes(target)) << "the file was not written before the commit";
  WriteFile(target, file);
  WriteFile(target.string() + "-journal", journal);
  if (what == LeftBeside::kJournalAndLogOfARemovedFile) {
    WriteFile(target.string() + "-wal", journal);
    fs::remove(target);
  }
}

// Whatever an earlier writer left beside the old catalogue (a log with frames
// not copied back, the journal of a writer that crashed) is not applied to
// the new one: a player opening the target reads exactly the new catalogue.
TEST_F(ConvertSandboxTest, WhatAnOldWriterLeftBesideTheTargetIsNotAppliedToTheNewCatalogue) {
  mdbgen::WriteDatabase(SmallCatalogue(300), box_.source.string());
  const fs::path reference = box_.root / "reference.db";
  const ProcessResult clean = RunProcess(
      {.argv = {KtvcatPath(), "convert", "--quiet", "--now", kNow, box_.source, reference}});
  ASSERT_TRUE(clean.exited && clean.exit_status == 0) << clean.err;
  const std::vector<std::string> expected = ReadAsAPlayerDoes(reference);
  ASSERT_EQ(expected.front(), "ok|");

  for (const LeftBeside what : {LeftBeside::kLogWithFrames, LeftBeside::kHotJournal,
                                LeftBeside::kJournalAndLogOfARemovedFile}) {
    SCOPED_TRACE("case " + std::to_string(static_cast<int>(what)));
    WriteFile(box_.target, previous_catalogue_);
    LeaveBeside(box_.target, what);
    if (HasFatalFailure()) return;
    const ProcessResult run = Convert();
    ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
    for (const std::string& side : {box_.target.string() + "-wal", box_.target.string() + "-shm",
                                    box_.target.string() + "-journal"}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(side))) << side << " is left beside it";
    }
    EXPECT_EQ(ReadAsAPlayerDoes(box_.target), expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(box_.target_folder), fs::directory_iterator()),
              1)
        << "files other than the catalogue are left in its folder";
  }
}

// A log that another program holds open is not the run's to remove: the
// run fails, saying so, and the old catalogue keeps its log and its rows.
TEST_F(ConvertSandboxTest, ALogAnotherProgramHoldsOpenFailsTheRunAndKeepsTheCatalogue) {
  mdbgen::WriteDatabase(SmallCatalogue(300), box_.source.string());
  LeaveBeside(box_.target, LeftBeside::kLogWithFrames);
  if (HasFatalFailure()) return;
  const std::vector<std::string> before = ReadAsAPlayerDoes(box_.target);
  sqlite3* player = nullptr;
  ASSERT_EQ(sqlite3_open_v2(box_.target.c_str(), &player, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
  Execute(player, "SELECT count(*) FROM junk");
  const ProcessResult run = Convert();
  sqlite3_close(player);
  ASSERT_TRUE(run.exited) << run.err;
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_NE(run.err.find("ktvcat: cannot write the catalogue " + box_.target.string() + ": " +
                         box_.target.string() +
                         "-wal is still beside the old catalogue after SQLite applied it, so "
                         "another program has the catalogue open; close it and run again"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(TemporaryFilesOf(box_.target).empty());
  EXPECT_FALSE(fs::exists(LockPathFor(box_.target)));
  EXPECT_EQ(ReadAsAPlayerDoes(box_.target), before);
}

// What a run left under its temporary names is removed by the next run
// whatever it holds: here a file whose first page never reached the disk.
TEST_F(ConvertSandboxTest, ATemporaryFileOfZerosIsRemovedByTheNextRun) {
  mdbgen::WriteDatabase(SmallCatalogue(30), box_.source.string());
  const fs::path zeros = box_.target_folder / ".song.db.ktvcat-partial-AbCdEfGh";
  WriteFile(zeros, std::string(8192, '\0'));
  const ProcessResult run = Convert();
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
  EXPECT_FALSE(fs::exists(zeros));
  EXPECT_EQ(std::distance(fs::directory_iterator(box_.target_folder), fs::directory_iterator()), 1);
}

// Two targets whose long names share the part a lock name keeps are
// written at the same time, each under its own lock.
TEST_F(ConvertSandboxTest, LongTargetNamesThatStartAlikeDoNotShareALock) {
  mdbgen::WriteDatabase(SmallCatalogue(400), box_.source.string());
  const std::string start(236, 'n');
  box_.target = box_.target_folder / (start + "A.db");
  auto first = std::async(std::launch::async, RunProcess, SlowRunStoppedBy(SIGTERM));
  ASSERT_TRUE(LockFileAppears(box_.target));
  box_.target = box_.target_folder / (start + "B.db");
  const ProcessResult second = Convert();
  EXPECT_TRUE(second.exited && second.exit_status == 0) << second.err;
  const ProcessResult cancelled = first.get();
  EXPECT_TRUE(cancelled.exited && cancelled.exit_status == 143) << cancelled.err;
  EXPECT_TRUE(fs::exists(box_.target));
  EXPECT_FALSE(fs::exists(box_.target_folder / (start + "A.db")));
}

// Without a single thread to spare, every command that starts one ends with
// one line naming the limit, never with an abort.
TEST_F(ConvertSandboxTest, EveryCommandWithoutThreadsEndsWithOneLineNamingTheLimit) {
  mdbgen::WriteDatabase(SmallCatalogue(50), box_.source.string());
  AsUnprivilegedUser(box_);
  const std::pair<std::vector<std::string>, int> commands[] = {
      // --progress: the display's thread is one of those that cannot be made.
      {{"check", "--progress", box_.source}, 1},
      {{"diff", "--progress", box_.source, box_.target}, 2},
  };
  for (const auto& [arguments, status] : commands) {
    ProcessOptions options = box_.process;
    options.argv = {KtvcatPath()};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.process_limit = 1;
    options.without_leak_check = true;
    const ProcessResult run = RunProcess(options);
    SCOPED_TRACE(arguments.front() + ": " + run.err);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_status, status);
    EXPECT_NE(run.err.find("ktvcat: cannot create a thread ("), std::string::npos);
    EXPECT_NE(run.err.find("(ulimit -u)"), std::string::npos);
    size_t messages = 0;
    for (size_t at = run.err.find("ktvcat: "); at != std::string::npos;
         at = run.err.find("ktvcat: ", at + 1)) {
      ++messages;
    }
    EXPECT_EQ(messages, 1u) << "one message line";
  }
}

// Memory running out anywhere in a run (in the job, in the sort, inside
// libmdb) ends it with one line and exit status 1, leaving the catalogue and
// no temporary file or lock: a sweep of address-space limits around what a
// run of 3000 songs needs.
TEST_F(ConvertSandboxTest, RunningOutOfMemoryAnywhereEndsWithOneLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
#endif
#endif
  mdbgen::WriteCatalogue({.songs = 3000, .seed = 1, .now = "2026-06-01T00:00:00"},
                         box_.source.string());
  int out_of_memory = 0;
  // Every 2 MiB from 40 to 90 MiB, and every 256 KiB over the 8 MiB where
  // libmdb itself ran out (GLib then recursed until SIGSEGV).
  std::vector<unsigned long> limits;
  for (unsigned long kib = 40 << 10; kib <= 90 << 10; kib += 2 << 10) limits.push_back(kib);
  for (unsigned long kib = 54 << 10; kib <= 62 << 10; kib += 256) limits.push_back(kib);
  for (const unsigned long kib : limits) {
    // Under the lowest limits the program cannot start: the loader cannot map
    // its libraries (status 127), or GLib's start-up code, which runs before
    // main, aborts when its first allocation fails. Where `ktvcat --version`
    // does not run, a conversion cannot run either.
    const ProcessResult start = RunProcess({.argv = {KtvcatPath(), "--version"},
                                            .address_space_limit = kib << 10,
                                            .without_leak_check = true});
    if (!start.exited || start.exit_status != 0) continue;
    ProcessOptions options = ConvertOptions();
    options.address_space_limit = kib << 10;
    const ProcessResult run = RunProcess(options);
    SCOPED_TRACE(std::to_string(kib) + " KiB: " + run.err);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    if (run.exit_status == 0) {
      WriteFile(box_.target, previous_catalogue_);
      continue;
    }
    EXPECT_EQ(run.exit_status, 1);
    const bool named =
        run.err.find("out of memory: the limit on memory (ulimit -v)") != std::string::npos ||
        run.err.find("cannot create a thread (") != std::string::npos;
    EXPECT_TRUE(named) << "the message does not name the limit";
    out_of_memory += run.err.find("out of memory") != std::string::npos;
    ExpectPreviousCatalogueAndNothingElse();
  }
  EXPECT_GT(out_of_memory, 0) << "no limit of the sweep ran out of memory";
}

// diff only reads: comparing a catalogue in WAL mode leaves no log or index beside it.
TEST_F(ConvertSandboxTest, DiffLeavesNoSideFilesBesideAWalCatalogue) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(box_.target.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  Execute(db, "PRAGMA journal_mode=WAL");
  sqlite3_close(db);
  ASSERT_FALSE(fs::exists(box_.target.string() + "-wal"));
  const fs::path other = box_.root / "other.db";
  fs::copy_file(box_.target, other);
  const auto before = Snapshot(box_.root);
  const ProcessResult run = RunProcess({.argv = {KtvcatPath(), "diff", box_.target, other}});
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.exit_status << " " << run.err;
  EXPECT_EQ(Snapshot(box_.root), before) << "diff left files beside the catalogues";
}

// diff refuses what is not a regular file on either side, at once, as the
// other commands refuse such a source: a FIFO that nobody writes never holds it.
TEST_F(ConvertSandboxTest, DiffRefusesAFifoOnEitherSideWithoutWaiting) {
  const fs::path fifo = box_.root / "fifo.db";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (const auto& [old_side, new_side] :
       {std::pair{fifo, box_.target}, std::pair{box_.target, fifo}}) {
    const ProcessResult run = RunProcess(
        {.argv = {KtvcatPath(), "diff", old_side, new_side}, .timeout = std::chrono::seconds(20)});
    EXPECT_FALSE(run.timed_out) << "diff blocked on the FIFO";
    EXPECT_TRUE(run.exited && run.exit_status == 2) << run.exit_status << " " << run.err;
    EXPECT_NE(run.err.find("ktvcat: cannot read " + fifo.string() + ": it is not a file"),
              std::string::npos)
        << run.err;
  }
}

// No command writes over a file it reads, whatever name the output gives it
// (the same path, a hard link, a symbolic link, a relative path): each
// refuses before writing, names both, and the source stays byte for byte.
TEST_F(ConvertSandboxTest, NoCommandWritesOverItsInput) {
  mdbgen::WriteDatabase(SmallCatalogue(5), box_.source.string());
  const std::string source_bytes = ReadFileBytes(box_.source);
  const std::string catalogue = box_.target.string();
  fs::create_hard_link(box_.source, box_.root / "hard.mdb");
  fs::create_symlink("Song.mdb", box_.root / "link.mdb");
  const std::pair<std::string, std::string> names[] = {
      {"the same path", box_.source.string()},
      {"a hard link", (box_.root / "hard.mdb").string()},
      {"a symbolic link", (box_.root / "link.mdb").string()},
      {"a relative path", fs::relative(box_.source, fs::current_path()).string()},
  };
  enum class Channel { kArgument, kStdout, kStderr };
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "OUT" stands for the output's name
    Channel channel;
    int status;
    std::string output;  // how the message names the output ("OUT": its name)
  };
  const std::string src = box_.source.string();
  const Case cases[] = {
      {"export -o",
       {"export", src, "ok_song", "-o", "OUT"},
       Channel::kArgument,
       1,
       "export: the output file OUT"},
      {"convert's target",
       {"convert", "--force", src, "OUT"},
       Channel::kArgument,
       1,
       "the target OUT"},
      {"export's stdout", {"export", src, "ok_song"}, Channel::kStdout, 1, "standard output"},
      {"convert's stdout", {"convert", src, catalogue}, Channel::kStdout, 1, "standard output"},
      {"check's stdout", {"check", src}, Channel::kStdout, 2, "standard output"},
      {"diff's stdout, old side", {"diff", src, catalogue}, Channel::kStdout, 2, "standard output"},
      {"diff's stdout, new side", {"diff", catalogue, src}, Channel::kStdout, 2, "standard output"},
      {"inspect's stdout", {"inspect", src}, Channel::kStdout, 1, "standard output"},
      {"check's stderr", {"check", src}, Channel::kStderr, 2, ""},
      {"export's stderr", {"export", src, "ok_song"}, Channel::kStderr, 1, ""},
  };
  for (const Case& c : cases) {
    for (const auto& [how, name] : names) {
      SCOPED_TRACE(std::string(c.what) + " into " + how);
      ProcessOptions options{.argv = {KtvcatPath()}, .timeout = std::chrono::seconds(30)};
      for (const std::string& arg : c.args) options.argv.push_back(arg == "OUT" ? name : arg);
      if (c.channel == Channel::kStdout) options.stdout_file = name;
      if (c.channel == Channel::kStderr) options.stderr_file = name;
      const ProcessResult run = RunProcess(options);
      ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
      EXPECT_EQ(run.exit_status, c.status) << run.err;
      EXPECT_TRUE(ReadFileBytes(box_.source) == source_bytes) << "the source was written";
      if (c.channel == Channel::kStderr) continue;
      std::string output = c.output;
      if (const size_t at = output.find("OUT"); at != std::string::npos) {
        output.replace(at, 3, name);
      }
      const std::string input =
          c.what == std::string("diff's stdout, old side")   ? "the old catalogue " + src
          : c.what == std::string("diff's stdout, new side") ? "the new catalogue " + src
                                                             : "the source database " + src;
      EXPECT_EQ(run.err, "ktvcat: " + output + " is the same file as " + input +
                             ", which would be overwritten; " +
                             (c.channel == Channel::kStdout ? "send it elsewhere"
                              : c.args[0] == "export"       ? "choose another output file"
                                                            : "choose another target file") +
                             "\n");
    }
  }
  EXPECT_TRUE(TemporaryFilesOf(box_.source).empty());
  EXPECT_EQ(ReadFileBytes(box_.target), previous_catalogue_);
}

// Under a file-size limit export and diff end as on a full disk too: one
// line, their failure status, and nothing of theirs left (export's file is
// removed, not left half written; diff's folder goes).
TEST_F(ConvertSandboxTest, AFileSizeLimitEndsExportAndDiffWithOneLineAndLeavesNothing) {
  mdbgen::WriteDatabase(SmallCatalogue(3000), box_.source.string());
  const fs::path temporary = box_.root / "tmp";
  fs::create_directory(temporary);
  const fs::path csv = box_.root / "songs.csv";
  const std::pair<std::vector<std::string>, int> commands[] = {
      {{"export", box_.source, "ok_song", "-o", csv}, 1},
      {{"diff", box_.source, box_.target}, 2},
  };
  for (const auto& [arguments, status] : commands) {
    SCOPED_TRACE(arguments.front());
    ProcessOptions options = box_.process;
    options.argv = {KtvcatPath()};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.file_size_limit = 64 * 1024;
    setenv("TMPDIR", temporary.c_str(), 1);
    const ProcessResult run = RunProcess(options);
    unsetenv("TMPDIR");
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_status, status) << run.err;
    const size_t at = run.err.find("ktvcat: ");
    ASSERT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ktvcat: ", at + 1), std::string::npos) << "more than one line";
    const bool named = run.err.find("File too large") != std::string::npos ||
                       run.err.find("disk I/O error") != std::string::npos;
    EXPECT_TRUE(named) << run.err;
  }
  EXPECT_FALSE(fs::exists(csv)) << "export left its file half written";
  EXPECT_TRUE(fs::is_empty(temporary)) << "diff left its folder";
  EXPECT_EQ(ReadFileBytes(box_.target), previous_catalogue_);
}

// After diff is killed (kill -9) its temporary folder stays; the next diff
// that converts an Access side removes it, and leaves those of runs alive.
TEST_F(ConvertSandboxTest, TheNextDiffRemovesTheFolderOfAKilledOne) {
  mdbgen::WriteCatalogue({.songs = 40000, .seed = 3, .now = kNow}, box_.source.string());
  const fs::path small = box_.root / "small.mdb";
  mdbgen::WriteDatabase(SmallCatalogue(5), small.string());
  const fs::path temporary = box_.root / "tmp";
  fs::create_directory(temporary);
  setenv("TMPDIR", temporary.c_str(), 1);
  const auto folders = [&] {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  };
  {
    ProcessOptions options{.argv = {KtvcatPath(), "diff", "--progress", box_.source, box_.target}};
    options.kill_after_stderr = "OK_SONGTYPE:";  // inside the conversion of the Access side
    const ProcessResult killed = RunProcess(options);
    EXPECT_TRUE(killed.killed_on_cue) << killed.err;
    EXPECT_EQ(killed.signal, SIGKILL);
  }
  const std::vector<std::string> left = folders();
  ASSERT_EQ(left.size(), 1u) << "the killed diff left no folder";
  EXPECT_EQ(left[0].rfind("ktvcat-diff-", 0), 0u) << left[0];
  // The folder of a run that is still going (this test process) stays.
  const RunFolder alive(temporary);
  const ProcessResult next = RunProcess({.argv = {KtvcatPath(), "diff", small, box_.target}});
  unsetenv("TMPDIR");
  EXPECT_TRUE(next.exited && next.exit_status <= 1) << next.err;
  EXPECT_EQ(folders(), std::vector<std::string>{fs::path(alive.path()).filename().string()});
}

// What libmdb prints while it reads a damaged source reaches stderr in one
// line that says so, from every command that reads, never raw.
TEST_F(ConvertSandboxTest, LibmdbsWordsArePassedOnInOneLineByEveryCommand) {
  // A singer row whose first variable column points outside the row: libmdb
  // warns of it while the rows are read, before the reader fails on it.
  mdbgen::WriteCatalogue({.songs = 300, .seed = 7, .now = "2026-06-01T00:00:00"},
                         box_.source.string());
  std::vector<uint8_t> bytes = test_support::LoadBytes(box_.source);
  constexpr size_t kAt = 45048;
  ASSERT_EQ(std::vector<uint8_t>(bytes.begin() + kAt, bytes.begin() + kAt + 4),
            (std::vector<uint8_t>{0x16, 0x00, 0x0c, 0x00}));
  const uint8_t poked[] = {0x5a, 0x23, 0x36, 0x5c};
  std::copy(std::begin(poked), std::end(poked), bytes.begin() + kAt);
  test_support::SaveBytes(box_.source, bytes);
  const std::string note = "ktvcat: libmdb reported problems while reading " +
                           box_.source.string() + ": warning: Invalid data location";
  const std::pair<std::vector<std::string>, int> commands[] = {
      {{"check", box_.source}, 1},
      {{"diff", box_.source, box_.target}, 2},
      {{"convert", "--now", kNow, box_.source, box_.target}, 1},
      {{"export", box_.source, "OK_Songer"}, 1},
  };
  for (const auto& [arguments, status] : commands) {
    SCOPED_TRACE(arguments.front());
    ProcessOptions options{.argv = {KtvcatPath()}};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    const ProcessResult run = RunProcess(options);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
    EXPECT_EQ(run.exit_status, status) << run.err;
    EXPECT_NE(run.err.find(note), std::string::npos) << run.err;
    EXPECT_EQ(run.err.rfind("warning:", 0), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\nwarning:"), std::string::npos) << "libmdb's words raw: " << run.err;
  }
  EXPECT_EQ(ReadFileBytes(box_.target), previous_catalogue_);
  // Exported into a file, the rows before the damaged one do not stay as if
  // they were the table.
  const fs::path csv = box_.root / "singers.csv";
  WriteFile(csv, "an older export\r\n");
  const ProcessResult to_file =
      RunProcess({.argv = {KtvcatPath(), "export", box_.source, "OK_Songer", "-o", csv}});
  EXPECT_TRUE(to_file.exited && to_file.exit_status == 1) << to_file.err;
  EXPECT_FALSE(fs::exists(csv)) << "a failed export left its file";
}

// Under the lowest limits on open files the reason is said, however far a
// command got: "Too many open files" (the limits below are where it was
// lost once: libmdb's open says only that it could not open the file).
TEST_F(ConvertSandboxTest, TooFewDescriptorsAreSaidAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
  mdbgen::WriteDatabase(SmallCatalogue(5), box_.source.string());
  const std::pair<std::vector<std::string>, std::vector<unsigned long>> commands[] = {
      {{"check", box_.source}, {4, 5, 6, 7, 8, 9}},
      {{"export", box_.source, "ok_song"}, {4, 5, 6, 7, 8, 9}},
  };
  for (const auto& [arguments, limits] : commands) {
    for (const unsigned long limit : limits) {
      SCOPED_TRACE(arguments.front() + " with " + std::to_string(limit) + " descriptors");
      ProcessOptions options{
          .argv = {KtvcatPath()}, .open_files_limit = limit, .without_leak_check = true};
      options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
      const ProcessResult run = RunProcess(options);
      ASSERT_TRUE(run.exited) << "ended by signal " << run.signal;
      EXPECT_EQ(run.exit_status, 1) << run.err;
      EXPECT_NE((run.out + run.err).find("Too many open files"), std::string::npos)
          << run.out << run.err;
      EXPECT_EQ(run.err.find("Couldn't open"), std::string::npos) << "libmdb's words raw";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, ConvertFaultMatrixTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ktvcat
