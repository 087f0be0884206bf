// The names beside a target: what the builders make, the recogniser takes.

#include "conversion/target/file_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ktvcat {
namespace {

TEST(FileNamesTest, TemporaryNamesFollowOnePatternPerTarget) {
  const std::string target = "/data/ktv/catalogue.db";
  // A bare file name, without the folder.
  struct Case {
    const char* name;
    bool ours;
  };
  // The random part is exactly eight letters or digits: seven, nine or a hyphen among them are
  // refused. The leading dot and the target's own name are required too.
  const Case cases[] = {
      {".catalogue.db.ktvcat-partial-a1B2c3D4", true},
      {".catalogue.db.ktvcat-partial", true},  // the single name of earlier runs
      {".catalogue.db.ktvcat-partial-a1B2c3D", false},
      {".catalogue.db.ktvcat-partial-a1B2c3D45", false},
      {".catalogue.db.ktvcat-partial-a1B2-3D4", false},
      {".other.db.ktvcat-partial-a1B2c3D4", false},
      {"catalogue.db.ktvcat-partial-a1B2c3D4", false},
      {".catalogue.db.ktvcat-lock", false},
      {"catalogue.db", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTemporaryNameFor(target, c.name), c.ours) << c.name;
}

TEST(FileNamesTest, LongTargetNamesAreCutAtACharacterSoThatTheTemporaryNameFits) {
  // 84 three-byte characters: 252 bytes, a valid file name.
  std::string name;
  for (int i = 0; i < 84; ++i) name += "歌";
  const std::string stem = NameStemFor("/x/" + name);
  // The dot, the 16-byte marker and the 8 random characters take 25 of the 255 bytes a file name
  // may have, which leaves 230 for the stem. A cut stem spends 17 of those on its ending, so at
  // most 213 bytes of the name are kept.
  EXPECT_LE(1 + stem.size() + std::string(".ktvcat-partial-").size() + 8, 255u);
  // The name itself has no "~", so the first one marks where the kept part ends.
  const std::string kept = stem.substr(0, stem.find('~'));
  EXPECT_EQ(kept.size() % 3, 0u) << "cut inside a character";
  EXPECT_EQ(stem.size(), kept.size() + 17) << "a cut name ends with ~ and 16 hex digits";
  // rfind at position 0 asks whether the name starts with the kept part.
  EXPECT_EQ(name.rfind(kept, 0), 0u);
  EXPECT_EQ(NameStemFor("/x/short.db"), "short.db");
  // Two long names that share the start that is kept still get stems of their own.
  const std::string a = std::string(240, 'n') + "A.db";
  const std::string b = std::string(240, 'n') + "B.db";
  // Both keep the same run of n, so the hex digits have to tell them apart. They depend on the
  // file name and not on the folder, as the next check shows.
  EXPECT_NE(NameStemFor("/x/" + a), NameStemFor("/x/" + b));
  EXPECT_EQ(NameStemFor("/x/" + a), NameStemFor("/y/" + a));
}

TEST(FileNamesTest, SqliteSideFilesAreTheJournalTheLogAndItsIndex) {
  EXPECT_EQ(SqliteSideFilesOf("/k/song.db"),
            (std::vector<std::string>{"/k/song.db-journal", "/k/song.db-wal", "/k/song.db-shm"}));
}

TEST(FileNamesTest, BuiltNamesAreRecognisedAndNothingElseBesideTheTarget) {
  struct Case {
    const char* target;
    const char* folder;  // the folder the names go to
  };
  // A target without a folder gets "./", so its temporary file still lands beside it.
  const Case cases[] = {
      {"/data/ktv/catalogue.db", "/data/ktv/"},
      {"catalogue.db", "./"},
      {"sub/歌曲库.db", "sub/"},
  };
  for (const Case& c : cases) {
    const std::string target = c.target;
    const std::string random = RandomNamePart();
    // The name checks below rely on this length, so a wrong one ends the test.
    ASSERT_EQ(random.size(), kRandomNameLength);
    const std::string temporary = TemporaryPathFor(target, random);
    ASSERT_EQ(temporary.rfind(c.folder, 0), 0u) << temporary;
    const std::string name = temporary.substr(std::string(c.folder).size());
    EXPECT_EQ(name, "." + NameStemFor(target) + ".ktvcat-partial-" + random);
    EXPECT_EQ(name.size(), TemporaryNameLength(target));
    EXPECT_TRUE(IsTemporaryNameFor(target, name)) << name;
    // Another target's temporary file, the lock and SQLite's files are not ours.
    EXPECT_FALSE(IsTemporaryNameFor(target + "x", name)) << name;
    const std::string lock = LockPathFor(target);
    EXPECT_EQ(lock, c.folder + ("." + NameStemFor(target) + ".ktvcat-lock"));
    EXPECT_FALSE(IsTemporaryNameFor(target, lock.substr(std::string(c.folder).size())));
    // A side file's name goes on after the eight random characters, as in "-journal", so the
    // recogniser must match the whole name and not just its start.
    for (const std::string& side : SqliteSideFilesOf(temporary)) {
      EXPECT_FALSE(IsTemporaryNameFor(target, side.substr(std::string(c.folder).size()))) << side;
    }
  }
}

TEST(FileNamesTest, RandomPartsAreLettersAndDigitsAndDiffer) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::string part = RandomNamePart();
    EXPECT_EQ(
        part.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
        std::string::npos)
        << part;
    seen.insert(part);
  }
  // With 62 possible characters in each of eight places, a repeat among 50 random parts is too
  // unlikely to upset the test.
  EXPECT_EQ(seen.size(), 50u);
}

// The single builders must agree with the list from SqliteSideFilesOf: journal, log, then the
// log's index, which ends in "-shm".
TEST(FileNamesTest, SqliteSideFilesAreNamedOneByOne) {
  EXPECT_EQ(SqliteJournalOf("/k/song.db"), "/k/song.db-journal");
  EXPECT_EQ(SqliteWalOf("/k/song.db"), "/k/song.db-wal");
  EXPECT_EQ(SqliteWalIndexOf("/k/song.db"), "/k/song.db-shm");
}

}  // namespace
}  // namespace ktvcat
