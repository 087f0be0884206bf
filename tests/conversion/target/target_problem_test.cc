/*
 * Checks the function that tells beforehand why a target cannot be written. It returns an empty
 * string when nothing stands in the way and a complete message otherwise, and it can also report
 * the kind of problem through a pointer. Both tests run a table of paths against entries made in a
 * scratch folder.
 */
#include "conversion/target/target_problem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "scratch_folder.h"

namespace ktvcat {
namespace {

using test_support::ScratchFolder;

TEST(TargetProblemTest, NamesWhatStandsInTheWay) {
  ScratchFolder folder_;
  const std::string target_ = folder_.File("catalogue.db");
  std::filesystem::create_directory(folder_.File("dir"));
  // This content is no database, yet the table expects no problem for the file: what it holds is
  // not judged here.
  std::ofstream(target_) << "x";
  std::ofstream(folder_.File("plain")) << "x";
  std::filesystem::create_symlink(target_, folder_.File("link.db"));
  ASSERT_EQ(mkfifo(folder_.File("pipe").c_str(), 0600), 0);
  const std::string cannot_write = "cannot write the catalogue ";
  // The same folder appears with and without a trailing slash. With the slash there is no file
  // name after it, so the message differs from the one for a folder in the target's place.
  const struct {
    std::string target;
    std::string problem;
  } cases[] = {
      {target_, ""},
      {folder_.File("new.db"), ""},
      {folder_.File("link.db"), ""},
      {"", "no target file was given"},
      {folder_.File("dir"), cannot_write + folder_.File("dir") + ": it is a folder, not a file"},
      {folder_.File("pipe"),
       cannot_write + folder_.File("pipe") + ": it is a FIFO (named pipe), not a file"},
      {folder_.File("missing/new.db"), cannot_write + folder_.File("missing/new.db") +
                                           ": the folder " + folder_.File("missing") +
                                           " does not exist"},
      {folder_.File("plain/new.db"), cannot_write + folder_.File("plain/new.db") + ": the folder " +
                                         folder_.File("plain") + " is not a folder"},
      {folder_.File("dir") + "/", "the target " + folder_.File("dir") + "/ does not name a file"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetProblem(c.target), c.problem) << c.target;
  }
}

TEST(TargetProblemTest, SortsTheProblemByKind) {
  ScratchFolder folder;
  std::ofstream(folder.File("plain")) << "x";
  const struct {
    std::string target;
    ErrorKind kind;
  } cases[] = {
      {folder.File("new.db"), ErrorKind::kOther},
      {"", ErrorKind::kOther},
      {folder.File("missing/new.db"), ErrorKind::kTargetFolderNotWritable},
      {folder.File("plain/new.db"), ErrorKind::kTargetFolderNotWritable},
  };
  for (const auto& c : cases) {
    // Starts with a kind that no row expects, so a call that leaves it untouched fails. This also
    // shows that kOther is written when there is no problem at all, as for new.db.
    ErrorKind kind = ErrorKind::kCancelled;
    TargetProblem(c.target, &kind);
    EXPECT_EQ(kind, c.kind) << c.target;
  }
}

}  // namespace
}  // namespace ktvcat
