// The Debian packages and `make install`: CPack builds ktvcat_<version>_<arch>.deb (the
// command line, without Qt) and ktvcat-gui_<version>_<arch>.deb (the window, depending on
// ktvcat of the same version) from the build tree (once, in the package_build test); together
// their contents are exactly the installed set, lintian finds nothing wrong with them, their
// programs are stripped and run from the unpacked tree, the manual page covers every command of
// the command line, the desktop entry is valid, and the weekly job's examples are sound.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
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
    for (const char* program :
         {"dpkg-deb", "file", "man", "desktop-file-validate", "gzip", "lintian"}) {
      const std::string missing = test_support::MissingProgramReason(program);
      ASSERT_TRUE(missing.empty()) << missing;
    }
    const CommandResult arch = RunShell("dpkg --print-architecture");
    ASSERT_EQ(arch.status, 0) << arch.out;
    // Built once for all cases by the package_build test (a CTest fixture).
    const std::string suffix =
        "_" KTVCAT_VERSION "_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
    deb_ = new fs::path(fs::path(KTVCAT_PACKAGE_DIR) / ("ktvcat" + suffix));
    gui_deb_ = new fs::path(fs::path(KTVCAT_PACKAGE_DIR) / ("ktvcat-gui" + suffix));
    // Both unpacked into one tree, as installing both gives it.
    for (const fs::path* deb : {deb_, gui_deb_}) {
      ASSERT_TRUE(fs::exists(*deb)) << *deb << ": run the package_build test first";
      const CommandResult unpack = RunShell("dpkg-deb -x " + Quoted(*deb) + " " + Quoted(Root()));
      ASSERT_EQ(unpack.status, 0) << unpack.out;
    }
  }
  static void TearDownTestSuite() {
    folder_.reset();
    delete deb_;
    delete gui_deb_;
  }
  static fs::path Root() { return folder_->path() / "root"; }

  // The files of a package (no folders), as absolute paths.
  static std::set<std::string> FilesOf(const fs::path& deb) {
    const CommandResult listing = RunShell("dpkg-deb -c " + Quoted(deb));
    std::set<std::string> files;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find(" ./");
      if (at == std::string::npos || line.back() == '/') continue;
      files.insert(line.substr(at + 2));
    }
    return files;
  }

  static inline std::unique_ptr<test_support::ScratchFolder> folder_;
  static fs::path* deb_;      // ktvcat, the command line
  static fs::path* gui_deb_;  // ktvcat-gui, the window
};

fs::path* PackageTest::deb_ = nullptr;
fs::path* PackageTest::gui_deb_ = nullptr;

// ktvcat: the command line, its page, completion, documentation and the
// weekly job's examples; ktvcat-gui: the window, its page, desktop entry,
// icon and documentation. Each has its copyright and changelog.
TEST_F(PackageTest, EachPackageHoldsItsOwnFiles) {
  const std::set<std::string> cli = {
      "/usr/bin/ktvcat",
      "/usr/share/man/man1/ktvcat.1.gz",
      "/usr/share/bash-completion/completions/ktvcat",
      "/usr/share/doc/ktvcat/copyright",
      "/usr/share/doc/ktvcat/changelog.gz",
      "/usr/share/doc/ktvcat/README.md",
      "/usr/share/doc/ktvcat/cli.md",
      "/usr/share/doc/ktvcat/access-formats.md",
      "/usr/share/doc/ktvcat/examples/README",
      "/usr/share/doc/ktvcat/examples/ktvcat-weekly",
      "/usr/share/doc/ktvcat/examples/ktvcat-weekly.service",
      "/usr/share/doc/ktvcat/examples/ktvcat-weekly.timer",
      "/usr/share/doc/ktvcat/examples/ktvcat-weekly.cron",
  };
  const std::set<std::string> gui = {
      "/usr/bin/ktvcat-gui",
      "/usr/share/man/man1/ktvcat-gui.1.gz",
      "/usr/share/applications/ktvcat-gui.desktop",
      "/usr/share/icons/hicolor/scalable/apps/ktvcat.svg",
      "/usr/share/doc/ktvcat-gui/copyright",
      "/usr/share/doc/ktvcat-gui/changelog.gz",
      "/usr/share/doc/ktvcat-gui/window.md",
      "/usr/share/doc/ktvcat-gui/window-running.png",
      "/usr/share/doc/ktvcat-gui/window-done.png",
      "/usr/share/doc/ktvcat-gui/window-tooltip.png",
  };
  EXPECT_EQ(FilesOf(*deb_), cli);
  EXPECT_EQ(FilesOf(*gui_deb_), gui);
  std::set<std::string> both = cli;
  both.insert(gui.begin(), gui.end());
  EXPECT_EQ(FilesUnder(Root()), both);
  // Every entry of both archives is owned by root; the script is executable.
  for (const fs::path* deb : {deb_, gui_deb_}) {
    const CommandResult listing = RunShell("dpkg-deb -c " + Quoted(*deb));
    ASSERT_EQ(listing.status, 0) << listing.out;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    }
  }
  const fs::perms script =
      fs::status(Root() / "usr/share/doc/ktvcat/examples/ktvcat-weekly").permissions();
  EXPECT_EQ(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
}

// The command line needs no Qt (for servers and timers); the window needs
// Qt, a font with its Chinese texts, and the command line of its own version.
TEST_F(PackageTest, DependenciesComeFromThePackagesOwnPrograms) {
  const CommandResult depends = RunShell("dpkg-deb -f " + Quoted(*deb_) + " Depends");
  ASSERT_EQ(depends.status, 0) << depends.out;
  for (const char* library : {"libmdb3", "libsqlite3-0", "libicu", "libxlsxwriter4", "libc6"}) {
    EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
  }
  for (const char* foreign : {"qt", "Qt", "fonts-", "ktvcat"}) {
    EXPECT_EQ(depends.out.find(foreign), std::string::npos) << foreign << ": " << depends.out;
  }
  EXPECT_EQ(RunShell("dpkg-deb -f " + Quoted(*deb_) + " Recommends").out, "\n");

  const CommandResult gui = RunShell("dpkg-deb -f " + Quoted(*gui_deb_) + " Depends");
  ASSERT_EQ(gui.status, 0) << gui.out;
  // A font with the window's Chinese texts, as Debian's Chinese programs depend on one.
  EXPECT_EQ(
      gui.out.rfind("ktvcat (= " KTVCAT_VERSION "), fonts-wqy-microhei | fonts-noto-cjk, ", 0), 0u)
      << gui.out;
  for (const char* library : {"libmdb3", "libqt6widgets6", "libc6"}) {
    EXPECT_NE(gui.out.find(library), std::string::npos) << gui.out;
  }
  EXPECT_EQ(RunShell("dpkg-deb -f " + Quoted(*gui_deb_) + " Recommends").out,
            "qt6-translations-l10n\n");
  EXPECT_EQ(RunShell("dpkg-deb -f " + Quoted(*gui_deb_) + " Version").out, KTVCAT_VERSION "\n");
}

// lintian, Debian's package checker, reports neither errors nor warnings.
TEST_F(PackageTest, BothPackagesAreLintianClean) {
  const CommandResult lintian =
      RunShell("lintian --fail-on error,warning " + Quoted(*deb_) + " " + Quoted(*gui_deb_));
  EXPECT_EQ(lintian.status, 0) << lintian.out;
  // Its tags start with their level; as root it also says that root is not recommended.
  for (const char* level : {"E: ", "W: "}) {
    EXPECT_EQ(lintian.out.find(level), std::string::npos) << lintian.out;
  }
}

// The description, changelog and copyright name what the package is: every
// command, and the project's licence.
TEST_F(PackageTest, DescriptionChangelogAndCopyrightAreComplete) {
  const CommandResult description = RunShell("dpkg-deb -f " + Quoted(*deb_) + " Description");
  for (const char* doc : {"ktvcat", "ktvcat-gui"}) {
    EXPECT_EQ(RunShell("cmp " + Quoted(Root() / "usr/share/doc/ktvcat/changelog.gz") + " " +
                       Quoted(Root() / "usr/share/doc" / doc / "changelog.gz"))
                  .status,
              0);
    EXPECT_EQ(RunShell("cmp " + Quoted(fs::path(KTVCAT_SOURCE_DIR) / "packaging/copyright") + " " +
                       Quoted(Root() / "usr/share/doc" / doc / "copyright"))
                  .status,
              0);
  }
  const CommandResult gui_description =
      RunShell("dpkg-deb -f " + Quoted(*gui_deb_) + " Description");
  EXPECT_NE(gui_description.out.find("window"), std::string::npos) << gui_description.out;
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

// The weekly job's units, as the examples' README installs them (the script
// in /usr/local/bin, here the unpacked one), pass systemd's own checks,
// which also look up the manual page that the service names.
TEST_F(PackageTest, TheWeeklyJobsUnitsPassSystemdAnalyzeVerify) {
  const fs::path examples = Root() / "usr/share/doc/ktvcat/examples";
  const std::string service = RunShell("cat " + Quoted(examples / "ktvcat-weekly.service")).out;
  const std::string installed = "ExecStart=/usr/local/bin/ktvcat-weekly ";
  ASSERT_NE(service.find(installed), std::string::npos) << service;
  // The cron line runs the same command.
  const std::string cron = RunShell("cat " + Quoted(examples / "ktvcat-weekly.cron")).out;
  const std::string command =
      service.substr(service.find(installed) + 10,
                     service.find('\n', service.find(installed)) - service.find(installed) - 10);
  EXPECT_NE(cron.find("0 6 * * 1  ktv  " + command + "\n"), std::string::npos) << cron;
  if (!test_support::MissingProgramReason("systemd-analyze").empty()) {
    GTEST_SKIP() << test_support::MissingProgramReason("systemd-analyze");
  }
  const fs::path units = folder_->path() / "units";
  fs::create_directories(units);
  std::string adapted = service;
  adapted.replace(adapted.find(installed), installed.size(),
                  "ExecStart=" + (examples / "ktvcat-weekly").string() + " ");
  folder_->Write("units/ktvcat-weekly.service", adapted);
  fs::copy_file(examples / "ktvcat-weekly.timer", units / "ktvcat-weekly.timer");
  const CommandResult verify =
      RunShell("cd " + Quoted(units) + " && MANPATH=" + Quoted(Root() / "usr/share/man") +
               " systemd-analyze verify ./ktvcat-weekly.timer ./ktvcat-weekly.service");
  EXPECT_EQ(verify.status, 0) << verify.out;
  EXPECT_EQ(verify.out, "");
}

// Every ktvcat command that the weekly script runs and its README names,
// with each option given to it, is one of the command line's.
TEST_F(PackageTest, TheWeeklyJobsCommandsExistInTheCommandLine) {
  const fs::path examples = Root() / "usr/share/doc/ktvcat/examples";
  const std::string script = RunShell("cat " + Quoted(examples / "ktvcat-weekly")).out;
  const std::string readme = RunShell("cat " + Quoted(examples / "README")).out;
  const cli::CommandLine command_line;
  int seen = 0;
  const auto check = [&](const std::string& text, const std::regex& pattern) {
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
      ++seen;
      const std::string name = (*it)[1];
      const CLI::App* command = nullptr;
      for (const CLI::App* candidate : command_line.app().get_subcommands({})) {
        if (candidate->get_name() == name) command = candidate;
      }
      ASSERT_NE(command, nullptr) << "no command " << name << " in: " << (*it)[0];
      std::istringstream words((*it)[2]);
      for (std::string word; words >> word;) {
        EXPECT_NE(command->get_option_no_throw(word), nullptr)
            << name << " has no option " << word << " in: " << (*it)[0];
      }
    }
  };
  check(script, std::regex("step \\w+ ktvcat (\\w+)((?: --?[a-z-]+)*)"));
  check(readme, std::regex("\\d\\. +ktvcat (\\w+)((?: --?[a-z-]+)*)"));
  EXPECT_EQ(seen, 6) << "check, convert and diff in the script and in the README";
}

// The weekly job run twice on a catalogue that changed between the runs:
// the first builds it, the second keeps last week's and reports what
// changed; the summary goes to stdout and to mail(1), every step's output
// to the log. A source that fails the check leaves the catalogue alone.
TEST_F(PackageTest, TheWeeklyJobBuildsComparesMailsAndLogs) {
  const fs::path work = folder_->path() / "weekly";
  fs::create_directories(work / "bin");
  // A stand-in for mail(1): its arguments and the mail body into files.
  folder_->Write("weekly/bin/mail",
                 "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MAIL_ARGS\"\ncat > \"$MAIL_BODY\"\n");
  fs::permissions(work / "bin/mail", fs::perms::owner_all);
  const fs::path source = work / "Song.mdb";
  const fs::path target = work / "song.db";
  const auto run = [&] {
    return RunShell("cd " + Quoted(work) + " && env PATH=" + Quoted(work / "bin") + ":" +
                    Quoted(Root() / "usr/bin") +
                    ":/usr/bin:/bin KTVCAT_LOG_DIR=" + Quoted(work / "logs") +
                    " KTVCAT_MAILTO=keeper@example.org MAIL_ARGS=" + Quoted(work / "mail-args") +
                    " MAIL_BODY=" + Quoted(work / "mail-body") + " " +
                    Quoted(Root() / "usr/share/doc/ktvcat/examples/ktvcat-weekly") + " " +
                    Quoted(source) + " " + Quoted(target) + " 2>" + Quoted(work / "stderr"));
  };
  const auto read = [](const fs::path& file) { return RunShell("cat " + Quoted(file)).out; };

  mdbgen::WriteCatalogue({.songs = 200, .seed = 3, .now = "2026-06-01T12:00:00"}, source.string());
  const CommandResult first = run();
  EXPECT_EQ(first.status, 0) << first.out << read(work / "stderr");
  EXPECT_NE(first.out.find("\ncheck: " + source.string() + ": 0 errors"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("\nconvert: converted 6 tables in "), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("No catalogue of last week to compare with"), std::string::npos);
  EXPECT_EQ(read(work / "stderr"), "");

  mdbgen::WriteCatalogue({.songs = 210, .seed = 3, .now = "2026-06-01T12:00:00"}, source.string());
  const CommandResult second = run();
  EXPECT_EQ(second.status, 0) << second.out << read(work / "stderr");
  EXPECT_NE(second.out.find("What changed since last week (" + target.string() + ".previous -> " +
                            target.string() + "):\nsongs (Ok_Song by S_Code): "),
            std::string::npos)
      << second.out;
  EXPECT_NE(second.out.find("\nhot list (first 100 of Ok_Song_Hot): "), std::string::npos);
  EXPECT_TRUE(fs::exists(target.string() + ".previous"));
  // The mail: its subject says what happened, its body is the summary, plain
  // lines of text without progress or terminal controls.
  EXPECT_EQ(read(work / "mail-args"),
            "-s\nktvcat weekly job: " + target.string() + " changed\nkeeper@example.org\n");
  const std::string body = read(work / "mail-body");
  EXPECT_EQ(body, second.out);
  EXPECT_EQ(body.find_first_of("\r\x1b\b"), std::string::npos) << body;
  EXPECT_EQ(body.find("rows/s"), std::string::npos) << body;
  EXPECT_EQ(read(work / "logs/last-summary.txt"), body);
  // The log holds each step's own output.
  const std::string log_name = body.substr(body.find("Log: ") + 5);
  const std::string log = read(log_name.substr(0, log_name.find('\n')));
  for (const char* step : {"== check: exit status 0", "== convert: exit status 0",
                           "== diff: exit status 1", "OK_LANGUAGE: "}) {
    EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
  }

  // A source that is no Access database: the check fails, nothing is rebuilt.
  const std::string before = read(target);
  folder_->Write("weekly/Song.mdb", "not an Access database");
  const CommandResult broken = run();
  EXPECT_EQ(broken.status, 1) << broken.out;
  EXPECT_NE(broken.out.find("The catalogue was not rebuilt"), std::string::npos) << broken.out;
  EXPECT_EQ(read(target), before);
  EXPECT_NE(read(work / "mail-args").find("check failed for " + source.string()),
            std::string::npos);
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
