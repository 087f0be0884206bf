// The command line of the window: [TARGET [SOURCE]] or --mdb [SOURCE]. The
// paths, when given, replace the initial texts of the target and source
// fields; --mdb lets a file manager open an .mdb file with the window (the
// desktop entry's "ktvcat-gui --mdb %f", which works with the file left out
// as well). A source given without a target gets a proposed target beside
// it, "<source folder>/song.db", so that the first Start can run.
//
// The view parses its options (--help, --version, --mdb) with its toolkit and
// hands the positional paths here as the bytes of the command line
// (PositionalArguments), which need not be UTF-8.

#ifndef KTVCAT_APP_CORE_WINDOW_ARGUMENTS_H_
#define KTVCAT_APP_CORE_WINDOW_ARGUMENTS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ktvcat::app::core {

// How the platform writes paths: "/" only, or also "\" and a drive ("e:").
enum class PathStyle { kPosix, kWindows };

// What the arguments put into the fields; a field left empty keeps its
// initial text.
struct FieldArguments {
  bool valid = false;
  std::string error;  // when not valid: what is wrong, in English, as a usage error
  std::optional<std::string> target;
  std::optional<std::string> source;
};

// The file name of a proposed target.
inline constexpr char kProposedTargetName[] = "song.db";

// Without `mdb_only`: `paths[0]` is the target and `paths[1]` the source, as
// far as given; more than two paths are refused. With it: the one path (if
// any) is the source, and a non-empty one gets ProposedTarget() as the
// target; more than one path is refused.
FieldArguments WindowArguments(const std::vector<std::string>& paths, bool mdb_only,
                               PathStyle style);

// The positional arguments among `arguments` (the program's arguments after
// its name, as bytes), in their order: each one that does not start with "-"
// (a lone "-" counts), and each one after "--".
std::vector<std::string> PositionalArguments(const std::vector<std::string>& arguments);

// "song.db" in the folder of `source`: everything up to its last separator
// ("/media/歌库 1.mdb" gives "/media/song.db"), "song.db" alone for a bare
// name, which names the same folder; in the Windows style also after "\" or
// a drive's colon ("e:\Ok\Song.mdb" gives "e:\Ok\song.db").
std::string ProposedTarget(std::string_view source, PathStyle style);

}  // namespace ktvcat::app::core

#endif  // KTVCAT_APP_CORE_WINDOW_ARGUMENTS_H_
