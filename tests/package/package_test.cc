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
#include "mdbgen/mdb_writer.h"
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
  // A font with the window's Chinese texts, as Debian's Chinese programs depend on one.
  EXPECT_EQ(depends.out.rfind("fonts-wqy-microhei | fonts-noto-cjk, ", 0), 0u) << depends.out;
}

// The description, changelog and copyright name what the package is: every
// command, and the project's licence.
TEST_F(PackageTest, DescriptionChangelogAndCopyrightAreComplete) {
  const CommandResult description = RunShell("dpkg-deb -f " + Quoted(*deb_) + " Description");
  const CommandResult changelog =
      RunShell("gzip -dc " + Quoted(Root() / "usr/share/doc/ktvcat/changelog.gz"));
  ASSERT_EQ(changelog.status, 0) << changelog.out;
  const cli::CommandLine command_line;
  for (const CLI::App* command : command_line.app().get_subcommands({})) {
    if (command->get_name() == "help") continue;
    EXPECT_NE(description.out.find(" " + command->get_name() + " "), std::string::npos)
        << command->get_name() << "\n"
        << description.out;
    EXPECT_NE(changelog.out.find("ktvcat " + command->get_name()), std::string::npos)
        << command->get_name();
  }
  const CommandResult copyright =
      RunShell("cat " + Quoted(Root() / "usr/share/doc/ktvcat/copyright"));
  EXPECT_NE(copyright.out.find("\nLicense: Apache-2.0\n"), std::string::npos) << copyright.out;
  EXPECT_NE(copyright.out.find("/usr/share/common-licenses/Apache-2.0"), std::string::npos);
  EXPECT_EQ(copyright.out.find("rights reserved"), std::string::npos);
  const CommandResult license = RunShell("cmp " + Quoted(fs::path(KTVCAT_SOURCE_DIR) / "LICENSE") +
                                         " /usr/share/common-licenses/Apache-2.0");
  EXPECT_EQ(license.status, 0) << "LICENSE is the Apache License 2.0: " << license.out;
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
  // The exit statuses, command by command (diff's 1 is "different", not a failure).
  const std::string statuses = page.out.substr(page.out.find(".SH EXIT STATUS"));
  for (const char* command : {".B convert\n", ".B check\n", ".B diff\n", ".BR inspect "}) {
    EXPECT_NE(statuses.find(command), std::string::npos) << command;
  }
  EXPECT_NE(statuses.find("0 the catalogues are equal"), std::string::npos);
  // Option values are named by what they are.
  for (const char* option : {"\\-\\-now \\fITIME\\fR", "\\-\\-output \\fIFILE\\fR",
                             "\\-\\-format \\fIcsv|jsonl|xlsx\\fR", "\\-\\-columns \\fILIST\\fR"}) {
    EXPECT_NE(page.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(page.out.find("VALUE"), std::string::npos) << "an option without a name for its value";
  // man reads it without complaint.
  const CommandResult warnings = RunShell(
      "man --warnings -l " + Quoted(Root() / "usr/share/man/man1/ktvcat.1.gz") + " >/dev/null");
  EXPECT_EQ(warnings.out, "");
}

// The window's page shows its Chinese texts on a UTF-8 terminal and their
// pinyin in the C locale, without a warning in either.
TEST_F(PackageTest, TheWindowsPageReadsInEveryLocale) {
  const std::string page = Quoted(Root() / "usr/share/man/man1/ktvcat-gui.1.gz");
  const struct {
    const char* locale;
    const char* shows;
  } cases[] = {{"C", "(SQLite wen jian)"}, {"C.UTF-8", "(SQLite\u6587\u4ef6)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const std::string man = std::string("LANG=") + c.locale + " LC_ALL=" + c.locale +
                            " MANWIDTH=200 man --warnings -l " + page;
    const CommandResult text = RunShell(man + " 2>/dev/null");
    EXPECT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find(c.shows), std::string::npos) << text.out;
    EXPECT_EQ(RunShell(man + " 2>&1 >/dev/null").out, "");
  }
}

// Both pages carry the version in their footer.
TEST_F(PackageTest, BothManualPagesCarryTheVersion) {
  for (const char* page : {"ktvcat.1.gz", "ktvcat-gui.1.gz"}) {
    const CommandResult text =
        RunShell("gzip -dc " + Quoted(Root() / "usr/share/man/man1" / page) + " | grep '^.TH '");
    EXPECT_NE(text.out.find("\"ktvcat " KTVCAT_VERSION "\""), std::string::npos)
        << page << ": " << text.out;
  }
}

// A file manager opens an .mdb file with the window: the entry takes a file,
// as its source, and names the type that shared-mime-info gives .mdb files.
TEST_F(PackageTest, DesktopEntryOpensAccessFilesAsTheSource) {
  const fs::path entry = Root() / "usr/share/applications/ktvcat-gui.desktop";
  const CommandResult exec = RunShell("grep -E '^(Exec|MimeType)=' " + Quoted(entry));
  EXPECT_EQ(
      exec.out,
      "Exec=ktvcat-gui --mdb %f\nMimeType=application/vnd.ms-access;application/x-msaccess;\n");
  // The shared MIME database (shared-mime-info) gives *.mdb the first type
  // and knows the second as an alias of it.
  const CommandResult glob = RunShell(
      "grep -x '[0-9]*:application/vnd.ms-access:\\*\\.mdb' "
      "/usr/share/mime/globs2");
  EXPECT_EQ(glob.status, 0) << glob.out;
  const CommandResult alias = RunShell(
      "grep -x 'application/x-msaccess application/vnd.ms-access' /usr/share/mime/aliases");
  EXPECT_EQ(alias.status, 0) << alias.out;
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
  EXPECT_EQ(complete("ktvcat export a.mdb T --format \"\""), "csv jsonl xlsx\n");
  EXPECT_EQ(complete("ktvcat help i"), "inspect\n");
  // Free values complete nothing; a FILE completes files.
  EXPECT_EQ(complete("ktvcat convert --now \"\""), "\n");
  EXPECT_EQ(complete("ktvcat export a.mdb T --columns \"\""), "\n");
  EXPECT_EQ(complete("ktvcat export a.mdb T -o " + Quoted(Root() / "usr/share/doc/ktvcat/co")),
            (Root() / "usr/share/doc/ktvcat/copyright").string() + "\n");
}

// export's TABLE completes the tables of the source before it, as the
// installed ktvcat lists them.
TEST_F(PackageTest, CompletionOffersTheTablesOfTheSourceForExport) {
  const fs::path source = folder_->path() / "songs.mdb";
  mdbgen::DatabaseSpec description;
  description.tables.push_back({"OK_Language", {{"L_CODE", mdbgen::ColumnKind::kInteger}}, {}});
  description.tables.push_back({"OK_Song", {{"S_CODE", mdbgen::ColumnKind::kText}}, {}});
  description.tables.push_back({"Order Details", {{"ID", mdbgen::ColumnKind::kInteger}}, {}});
  mdbgen::WriteDatabase(description, source.string());
  const fs::path script = Root() / "usr/share/bash-completion/completions/ktvcat";
  const auto complete = [&](const std::string& words) {
    return RunShell("PATH=" + Quoted(Root() / "usr/bin") + ":$PATH bash -c 'source " +
                    script.string() + "; COMP_WORDS=(" + words +
                    "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _ktvcat; "
                    "printf \"%s|\" \"${COMPREPLY[@]}\"'")
        .out;
  };
  EXPECT_EQ(complete("ktvcat export " + source.string() + " \"\""),
            "OK_Language|OK_Song|Order Details|");
  EXPECT_EQ(complete("ktvcat export --format csv " + source.string() + " OK_"),
            "OK_Language|OK_Song|");
  // No tables from a file that is not an Access database.
  EXPECT_EQ(complete("ktvcat export " + script.string() + " \"\""), "|");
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
