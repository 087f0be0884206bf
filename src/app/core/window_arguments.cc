/*
 * Works out which texts the command line puts into the window's two fields, using only the text of
 * the paths and never the disk. PositionalArguments sifts the paths out of the raw arguments;
 * WindowArguments assigns them or refuses a surplus, and calls ProposedTarget when only a source
 * is given.
 */
#include "app/core/window_arguments.h"

namespace ktvcat::app::core {
namespace {

// "got <n>: <paths joined by spaces>", the end of a refusal.
std::string Got(const std::vector<std::string>& paths) {
  std::string text = "got " + std::to_string(paths.size()) + ":";
  for (const std::string& path : paths) text.append(" ").append(path);
  return text;
}

}  // namespace

FieldArguments WindowArguments(const std::vector<std::string>& paths, bool mdb_only,
                               PathStyle style) {
  FieldArguments fields;
  if (mdb_only) {
    if (paths.size() > 1) {
      fields.error = "--mdb takes one path (the mdb file), " + Got(paths);
      return fields;
    }
    if (paths.size() == 1) {
      fields.source = paths[0];
      // An empty path still sets the source to "", but it names no folder, so no target is
      // proposed.
      if (!paths[0].empty()) fields.target = ProposedTarget(paths[0], style);
    }
  } else {
    if (paths.size() > 2) {
      fields.error = "at most two paths (TARGET and SOURCE) are taken, " + Got(paths);
      return fields;
    }
    if (paths.size() >= 1) fields.target = paths[0];
    if (paths.size() >= 2) fields.source = paths[1];
  }
  // No paths at all is valid too: both fields stay unset.
  fields.valid = true;
  return fields;
}

std::vector<std::string> PositionalArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> positional;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    // Only the first "--" is dropped: "a -- -b --" gives "a", "-b" and "--".
    if (!options_ended && argument == "--") {
      options_ended = true;
    } else if (options_ended || argument == "-" || !argument.starts_with('-')) {
      positional.push_back(argument);
    }
  }
  return positional;
}

std::string ProposedTarget(std::string_view source, PathStyle style) {
  size_t folder_end = source.rfind('/');  // the separator's position, npos for none
  if (style == PathStyle::kWindows) {
    // Both separators may be mixed, and the later one wins: "e:\a/b.mdb" is cut after the "/".
    const size_t backslash = source.rfind('\\');
    if (backslash != std::string_view::npos &&
        (folder_end == std::string_view::npos || backslash > folder_end)) {
      folder_end = backslash;
    }
    if (folder_end == std::string_view::npos && source.size() >= 2 && source[1] == ':') {
      folder_end = 1;  // "e:Song.mdb": the drive's current folder
    }
  }
  // The separator or colon is kept, so "/a.mdb" gives "/song.db" and "e:a.mdb" gives "e:song.db".
  const std::string_view folder =
      folder_end == std::string_view::npos ? std::string_view() : source.substr(0, folder_end + 1);
  return std::string(folder) + kProposedTargetName;
}

}  // namespace ktvcat::app::core
