/*
 * Checks how a target path is resolved to the file that will really be replaced, and which
 * existing files a catalogue may overwrite. The tests build real files, links, FIFOs, sockets and
 * folders in a scratch folder, pass their paths in, and compare the returned path, the kind or the
 * message. The helpers make such entries and turn a thrown ConversionError into a string, so that
 * a refusal can be compared like a value. One test uses up the process's descriptors and one
 * changes owners as root, so both depend on state outside their scratch folder, and the first has
 * to give it back.
 */
#include "conversion/target/target_file.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "conversion/base/error.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;
using test_support::ScratchFolder;

// The temporary stream is closed at the end of the statement, so the bytes can be read back as
// soon as this returns. An existing file is truncated first, which lets a loop reuse one path.
void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A listening Unix socket at `path`, closed when the test ends (the file stays).
void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // A failed ASSERT in a helper returns from the helper only; the calling test goes on.
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, because strcpy also writes a terminating zero byte into the fixed array.
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  // It is bind that creates the entry in the folder, and no connection is needed for that.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Gives the message of the refusal, or an empty string when the target is accepted, so a
// comparison with a real message also fails on acceptance. Exceptions of other types pass through
// and fail the test.
std::string RefusalOf(const std::string& target) {
  try {
    FileToReplace(target);
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "";
}

TEST(TargetFileTest, OnlyRegularFilesAndLinksToThemAreReplaced) {
  ScratchFolder folder;
  const fs::path file = folder.path() / "song.db";
  WriteBytes(file, "x");
  fs::create_symlink(file, folder.path() / "link.db");
  fs::create_symlink(folder.path() / "link.db", folder.path() / "link-to-link.db");
  // A plain file and a name not yet in use come back as they were given. Links come back as the
  // canonical path of the file at the end of the chain, so a replacement reaches that file and not
  // the link.
  EXPECT_EQ(FileToReplace(file.string()), file);
  EXPECT_EQ(FileToReplace((folder.path() / "new.db").string()), folder.path() / "new.db");
  EXPECT_EQ(FileToReplace((folder.path() / "link.db").string()), fs::canonical(file));
  EXPECT_EQ(FileToReplace((folder.path() / "link-to-link.db").string()), fs::canonical(file));

  fs::create_directory(folder.path() / "folder");
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  MakeSocket(folder.path() / "socket");
  // Nothing named "nowhere" is ever created, which is what makes this link dangle.
  fs::create_symlink(folder.path() / "nowhere", folder.path() / "dangling");
  // Creating a link does not check its target, so loop-a can point to loop-b before that exists;
  // the next line closes the loop.
  fs::create_symlink(folder.path() / "loop-b", folder.path() / "loop-a");
  fs::create_symlink(folder.path() / "loop-a", folder.path() / "loop-b");
  fs::create_symlink("/dev/null", folder.path() / "null-link");
  const std::pair<std::string, std::string> refused[] = {
      {"folder", "it is a folder, not a file"},
      {"fifo", "it is a FIFO (named pipe), not a file"},
      {"socket", "it is a socket, not a file"},
      {"dangling", "it is a symbolic link to " + (folder.path() / "nowhere").string() +
                       ", which does not exist (a dangling link)"},
      {"loop-a", "it is a symbolic link that loops"},
      {"null-link", "it is a symbolic link to a character device (/dev/null), not to a file"},
  };
  for (const auto& [name, why] : refused) {
    const std::string target = (folder.path() / name).string();
    EXPECT_EQ(RefusalOf(target), "cannot write the catalogue " + target + ": " + why);
  }
  // The same device named directly gets a shorter message than through null-link above, which also
  // has to say where the link leads.
  EXPECT_EQ(RefusalOf("/dev/null"),
            "cannot write the catalogue /dev/null: it is a character device, not a file");
}

TEST(TargetFileTest, NamesAndPathsTooLongForTheSystemSaySo) {
  // With a NAME_MAX of 255 the last component is 256 bytes, one too many, while the whole path
  // stays far below the path limit.
  const std::string long_name = "/tmp/" + std::string(NAME_MAX + 1, 'n');
  EXPECT_NE(RefusalOf(long_name).find(std::to_string(NAME_MAX + 1) +
                                      " bytes long; a file name holds at most 255 bytes"),
            std::string::npos)
      << RefusalOf(long_name);
  // Each component has 200 bytes and is a valid name, so only the total is at fault. From 4 bytes
  // the path grows by 201 a step and stops at 4 + 21 * 201 = 4225, past a PATH_MAX of 4096, which
  // counts the terminating zero byte.
  std::string long_path = "/tmp";
  while (long_path.size() < PATH_MAX) long_path += "/" + std::string(200, 'p');
  EXPECT_NE(RefusalOf(long_path).find("the system takes paths of at most 4095 bytes"),
            std::string::npos)
      << RefusalOf(long_path);
}

TEST(TargetFileTest, OnlyEmptyFilesAndSqliteDatabasesCountAsCatalogues) {
  ScratchFolder folder;
  const fs::path path = folder.path() / "target";
  // The length is given because a plain C string would end before the zero byte: 15 characters
  // plus that byte make 16.
  const std::string header("SQLite format 3\0", 16);
  const struct {
    std::string bytes;
    SqliteFileKind kind;
  } cases[] = {
      {"", SqliteFileKind::kEmpty},
      {header, SqliteFileKind::kSqliteDatabase},
      {header + "pages", SqliteFileKind::kSqliteDatabase},
      {"SQLite format 3", SqliteFileKind::kOther},  // no zero byte
      {std::string("\0\1\0\0Standard Jet DB\0", 20), SqliteFileKind::kOther},
      {"a text file", SqliteFileKind::kOther},
  };
  for (const auto& c : cases) {
    WriteBytes(path, c.bytes);
    std::error_code error;
    EXPECT_EQ(SqliteKindOf(path, error), c.kind) << c.bytes;
    EXPECT_FALSE(error) << c.bytes;
    // The expected answers of the other functions follow from the kind. For "a text file", kOther
    // makes both flags false, so the check has to throw; for an empty file only the second is
    // true, and the check passes.
    const bool database = c.kind == SqliteFileKind::kSqliteDatabase;
    const bool catalogue = database || c.kind == SqliteFileKind::kEmpty;
    EXPECT_EQ(IsSqliteDatabase(path), database) << c.bytes;
    EXPECT_EQ(IsSqliteDatabaseOrEmpty(path), catalogue) << c.bytes;
    if (catalogue) {
      EXPECT_NO_THROW(CheckReplacesOnlyACatalogue("t", path));
    } else {
      EXPECT_THROW(CheckReplacesOnlyACatalogue("t", path), NotACatalogueError);
    }
  }
  std::error_code error;
  EXPECT_EQ(SqliteKindOf(folder.path() / "missing", error), SqliteFileKind::kMissing);
  // A missing file is not an empty one, so this says false although the check below lets a
  // catalogue be written there.
  EXPECT_FALSE(IsSqliteDatabaseOrEmpty(folder.path() / "missing"));
  EXPECT_NO_THROW(CheckReplacesOnlyACatalogue("t", folder.path() / "missing"));
  // A FIFO is never opened: reading it would wait for a writer.
  ASSERT_EQ(::mkfifo((folder.path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(SqliteKindOf(folder.path() / "fifo", error), SqliteFileKind::kNotARegularFile);
  EXPECT_FALSE(IsSqliteDatabaseOrEmpty(folder.path() / "fifo"));
  EXPECT_FALSE(IsSqliteDatabase(folder.path() / "fifo"));
}

// Holds every descriptor this process may open (under a lowered limit), so
// that the next open(2) fails with EMFILE, even for root; gives all back.
class AllDescriptorsTaken {
 public:
  // Fills the descriptor table up to the lowered limit. With descriptors 0 to 2 open, for example,
  // the loop takes 3 to 63 and then stops.
  AllDescriptorsTaken() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    // Only the soft limit changes. The hard limit is kept from the copy, so the destructor can
    // raise the soft one again without privileges.
    lowered.rlim_cur = 64;
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    // dup gives the lowest free descriptor and returns -1 once none is left below the limit, which
    // ends the loop.
    for (int fd; (fd = ::dup(STDERR_FILENO)) >= 0;) taken_.push_back(fd);
  }
  ~AllDescriptorsTaken() {
    for (int fd : taken_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  // A copy would close the same descriptor numbers a second time, by when they may belong to other
  // files.
  AllDescriptorsTaken(const AllDescriptorsTaken&) = delete;
  AllDescriptorsTaken& operator=(const AllDescriptorsTaken&) = delete;

 private:
  rlimit saved_{};
  std::vector<int> taken_;
};

TEST(TargetFileTest, AFileThatCannotBeReadIsNotTakenForOneThatIsNoCatalogue) {
#if defined(__SANITIZE_ADDRESS__)
  // UBSan's check of an object's dynamic type probes memory through a pipe of
  // its own, for which no descriptor is left here. The normal build runs it.
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
  ScratchFolder folder;
  const fs::path path = folder.path() / "target";
  WriteBytes(path, "a text file");
  std::error_code error;
  SqliteFileKind kind;
  std::string refusal;
  bool not_a_catalogue = false;
  {
    // While this object lives nothing can be opened, so the block only gathers results; they are
    // checked after it, when descriptors are free again.
    AllDescriptorsTaken taken;
    kind = SqliteKindOf(path, error);
    try {
      CheckReplacesOnlyACatalogue("t", path);
    } catch (const NotACatalogueError& e) {
      // Getting here would mean that a file nobody could read was judged by its content.
      not_a_catalogue = true;
      refusal = e.what();
    } catch (const ConversionError& e) {
      refusal = e.what();
    }
  }
  EXPECT_EQ(kind, SqliteFileKind::kUnreadable);
  EXPECT_EQ(error, std::errc::too_many_files_open);
  EXPECT_FALSE(not_a_catalogue) << refusal;
  EXPECT_EQ(refusal,
            "cannot write the catalogue t: cannot read the file there to tell whether it is an "
            "SQLite database: " +
                std::generic_category().message(EMFILE));
}

// In a sticky folder that everyone may write, a link is followed only when it
// belongs to the folder's owner or to this user; elsewhere any link is.
TEST(TargetFileTest, LinksOfOtherUsersInSharedFoldersAreNotFollowed) {
  // Only root can give a link away with lchown.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
  constexpr uid_t kOtherUser = 65534;  // nobody
  ScratchFolder folder;
  const fs::path victim = folder.path() / "victim.db";
  WriteBytes(victim, "x");
  const fs::path shared = folder.path() / "shared";
  const fs::path plain = folder.path() / "plain";
  fs::create_directory(shared);
  fs::create_directory(plain);
  // The mode is set by chmod because the umask may take bits from the one create_directory asks
  // for.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(plain.c_str(), 0777), 0);  // writable by all, not sticky
  struct Case {
    fs::path link;
    uid_t owner;
    bool followed;
  };
  // Each row changes one condition: the first link has a foreign owner in the sticky folder, the
  // second has our own owner there, and the third a foreign owner where the sticky bit is not set.
  const Case cases[] = {
      {shared / "others.db", kOtherUser, false},
      {shared / "mine.db", ::geteuid(), true},
      {plain / "others.db", kOtherUser, true},
  };
  for (const Case& c : cases) {
    fs::create_symlink(victim, c.link);
    // lchown changes the link itself and not the victim behind it; a group of -1 leaves the group
    // as it is.
    ASSERT_EQ(::lchown(c.link.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    if (c.followed) {
      EXPECT_EQ(FileToReplace(c.link.string()), fs::canonical(victim)) << c.link;
    } else {
      EXPECT_EQ(RefusalOf(c.link.string()),
                "cannot write the catalogue " + c.link.string() + ": the symbolic link " +
                    c.link.string() +
                    " belongs to another user (uid 65534) and lies in the "
                    "shared folder " +
                    shared.string() +
                    " (sticky, writable by everyone), so it is not followed; remove it or give "
                    "a path without it");
    }
  }
  // A link of the folder's owner is followed: the folder is theirs.
  ASSERT_EQ(::chown(shared.c_str(), kOtherUser, static_cast<gid_t>(-1)), 0);
  // others.db is still there from the loop and still belongs to user 65534, who now owns the
  // folder too, so the link refused before is accepted.
  EXPECT_EQ(FileToReplace((shared / "others.db").string()), fs::canonical(victim));
  // A chain is checked link by link: ours in the shared folder to theirs in it.
  ASSERT_EQ(::chown(shared.c_str(), 0, static_cast<gid_t>(-1)), 0);
  // via.db lies in the plain folder and is followed; the refusal has to come from the second link,
  // since shared belongs to root again.
  fs::create_symlink(shared / "others.db", plain / "via.db");
  EXPECT_NE(RefusalOf((plain / "via.db").string()).find("belongs to another user"),
            std::string::npos);
}

}  // namespace
}  // namespace ktvcat
