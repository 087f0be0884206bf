// Paths as ktvcat holds them: UTF-8 text in a std::string, everywhere.
//
// Every operation on a path's text that the rest of the code needs is here,
// on UTF-8 text. The system's own form of a path (std::filesystem::path) is
// made in one place, system_path.h, which only the platform's own files
// include: no other file names std::filesystem (the layering test refuses
// it), so a std::string never becomes a path in the C library's code page.

#ifndef KTVCAT_CONVERSION_PLATFORM_PATH_H_
#define KTVCAT_CONVERSION_PLATFORM_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace ktvcat::platform {

// The folder `path` lies in: everything before its last separator ("." for
// a bare file name; "/" for "/name").
std::string FolderOf(std::string_view path);

// The last part of `path` ("" when it ends in a separator).
std::string FileNameOf(std::string_view path);

// `folder`, a separator and `name`.
std::string JoinPath(std::string_view folder, std::string_view name);

// The parts of `path` from its root on (a root, folder names, the file
// name), as std::filesystem::path iterates them.
std::vector<std::string> PartsOf(std::string_view path);

// True when `path` does not depend on the current folder.
bool IsAbsolute(std::string_view path);

// `path` from the root, without following links (the current folder put
// in front of a relative path).
std::string AbsolutePath(std::string_view path);

// `path` from the root with every link followed and "." and ".." resolved;
// "" with `error` set when a part does not exist or cannot be read.
std::string CanonicalPath(std::string_view path, std::error_code& error);

// The longest name of one entry of a folder, in bytes (POSIX: NAME_MAX).
size_t LongestFileName();

// The longest path the system takes, in bytes (POSIX: PATH_MAX less its
// terminating zero).
size_t LongestPath();

// True where the system's paths are Windows paths (a drive letter, a
// backslash between names), so that "r:\song.db" names a file on this
// computer.
bool PathsAreWindowsPaths();

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_PATH_H_
