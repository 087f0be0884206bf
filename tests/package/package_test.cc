// The Debian package and `make install`: CPack builds ktvcat_<version>_<arch>.deb
// from the build tree (once, in the package_build test); its contents are exactly the installed
// set, its programs are stripped and run from the unpacked tree, its manual page covers every
// command of the command line, and its desktop entry is valid.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "cli/command_line.h"
#include "process_runner.h"
#include "scratch_folder.h"

namespace ktvcat {
namespace {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string out;  // stdout and stderr
};

CommandResult RunShell(const std::string& command) {
  CommandResult result;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) result.out.append(buffer, n);
  const int status = pclose(pipe.release());
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The regular files and links under `root`, as absolute paths below it.
std::set<std::string> FilesUnder(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.insert("/" + fs::relative(entry.path(), root).string());
  }
  return files;
}

class PackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<test_support::ScratchFolder>("package");
    // What these cases run besides the package; the message names its Debian package.
    for (const char* program : {"dpkg-deb", "file", "man", "desktop-file-validate", "gzip"}) {
      const std::string missing = test_support::MissingProgramReason(program);
      ASSERT_TRUE(missing.empty()) << missing;
    }
    const CommandResult arch = RunShell("dpkg --print-architecture");
    ASSERT_EQ(arch.status, 0) << arch.out;
    // Built once for all cases by the package_build test (a CTest fixture).
    deb_ = new fs::path(
        fs::path(KTVCAT_PACKAGE_DIR) /
        ("ktvcat_" KTVCAT_VERSION "_" + arch.out.substr(0, arch.out.find('\n')) + ".deb"));
    ASSERT_TRUE(fs::exists(*deb_)) << "run the package_build test first";
    const CommandResult unpack = RunShell("dpkg-deb -x " + Quoted(*deb_) + " " + Quoted(Root()));
    ASSERT_EQ(unpack.status, 0) << unpack.out;
  }
  static void TearDownTestSuite() {
    folder_.reset();
    delete deb_;
  }
  static fs::path Root() { return folder_->path() / "root"; }

  static inline std::unique_ptr<test_support::ScratchFolder> folder_;
  static fs::path* deb_;
};

fs::path* PackageTest::deb_ = nullptr;

TEST_F(PackageTest, HoldsTheProgramsTheirPagesTheDesktopEntryIconCompletionAndCopyright) {
  const std::set<std::string> expected = {
      "/usr/bin/ktvcat",
      "/usr/bin/ktvcat-gui",
      "/usr/share/man/man1/ktvcat.1.gz",
      "/usr/share/man/man1/ktvcat-gui.1.gz",
      "/usr/share/applications/ktvcat-gui.desktop",
      "/usr/share/icons/hicolor/scalable/apps/ktvcat.svg",
      "/usr/share/bash-completion/completions/ktvcat",
      "/usr/share/doc/ktvcat/copyright",
      "/usr/share/doc/ktvcat/changelog.gz",
  };
  EXPECT_EQ(FilesUnder(Root()), expected);
  // The listing of the archive itself, owned by root.
  const CommandResult listing = RunShell("dpkg-deb -c " + Quoted(*deb_));
  ASSERT_EQ(listing.status, 0) << listing.out;
  for (const std::string& file : expected) {
    EXPECT_NE(listing.out.find(" root/root "), std::string::npos);
    EXPECT_NE(listing.out.find("." + file + "\n"), std::string::npos) << file << "\n"
                                                                      << listing.out;
  }
}

TEST_F(PackageTest, DependenciesComeFromTheProgramsLibraries) {
  const CommandResult depends = RunShell("dpkg-deb -f " + Quoted(*deb_) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.out;
  for (const char* library : {"libmdb3", "libsqlite3-0", "libicu", "libqt6widgets6", "libc6"}) {
    EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
  }
}

TEST_F(PackageTest, ProgramsAreStrippedAndRunFromTheUnpackedTree) {
  for (const char* program : {"ktvcat", "ktvcat-gui"}) {
    const CommandResult kind = RunShell("file -b " + Quoted(Root() / "usr/bin" / program));
    EXPECT_NE(kind.out.find(", stripped"), std::string::npos) << program << ": " << kind.out;
  }
  const CommandResult version = RunShell(Quoted(Root() / "usr/bin/ktvcat") + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "ktvcat " KTVCAT_VERSION "\n");
  const CommandResult gui_version = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY " +
                                             Quoted(Root() / "usr/bin/ktvcat-gui") + " --version");
  EXPECT_EQ(gui_version.status, 0);
  EXPECT_EQ(gui_version.out, "ktvcat-gui " KTVCAT_VERSION "\n");
}

TEST_F(PackageTest, ManualPageCoversEveryCommandAndTheExitStatuses) {
  const CommandResult page =
      RunShell("gzip -dc " + Quoted(Root() / "usr/share/man/man1/ktvcat.1.gz"));
  ASSERT_EQ(page.status, 0) << page.out;
  const cli::CommandLine command_line;
  for (const CLI::App* command : command_line.app().get_subcommands({})) {
    EXPECT_NE(page.out.find(".SS \"ktvcat " + command->get_name()), std::string::npos)
        << command->get_name();
  }
  for (const char* section : {".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES"}) {
    EXPECT_NE(page.out.find(section), std::string::npos) << section;
  }
  // man reads it without complaint.
  const CommandResult warnings = RunShell(
      "man --warnings -l " + Quoted(Root() / "usr/share/man/man1/ktvcat.1.gz") + " >/dev/null");
  EXPECT_EQ(warnings.out, "");
}

TEST_F(PackageTest, DesktopEntryIsValidAndNamedInChineseAndEnglish) {
  const fs::path entry = Root() / "usr/share/applications/ktvcat-gui.desktop";
  const CommandResult valid = RunShell("desktop-file-validate " + Quoted(entry));
  EXPECT_EQ(valid.status, 0) << valid.out;
  EXPECT_EQ(valid.out, "");
  const CommandResult names = RunShell("grep -E '^Name(\\[zh_CN\\])?=' " + Quoted(entry));
  EXPECT_EQ(names.out, "Name=KTV Catalogue Converter\nName[zh_CN]=KTV歌库转换\n");
}

TEST_F(PackageTest, CompletionOffersTheCommandsAndTheirOptions) {
  const fs::path script = Root() / "usr/share/bash-completion/completions/ktvcat";
  // Completes as bash would: COMP_WORDS and COMP_CWORD set, then the function.
  const auto complete = [&](const std::string& words) {
    return RunShell("bash -c 'source " + script.string() + "; COMP_WORDS=(" + words +
                    "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _ktvcat; echo ${COMPREPLY[@]}'")
        .out;
  };
  EXPECT_EQ(complete("ktvcat \"\""),
            "convert inspect export check diff help -h --help -V --version\n");
  EXPECT_EQ(complete("ktvcat ex"), "export\n");
  EXPECT_EQ(complete("ktvcat export a.mdb T --fo"), "--format\n");
  EXPECT_EQ(complete("ktvcat export a.mdb T --format \"\""), "csv jsonl\n");
  EXPECT_EQ(complete("ktvcat help i"), "inspect\n");
}

TEST_F(PackageTest, MakeInstallInstallsTheSameSet) {
  const fs::path prefix = folder_->path() / "installed";
  const CommandResult install = RunShell("cmake --install " + Quoted(KTVCAT_BUILD_DIR) +
                                         " --prefix " + Quoted(prefix / "usr"));
  ASSERT_EQ(install.status, 0) << install.out;
  EXPECT_EQ(FilesUnder(prefix), FilesUnder(Root()));
}

}  // namespace
}  // namespace ktvcat
