// C++ file streams opened by a UTF-8 path.
//
// std::fstream::open(std::string) reads the name in the C library's code
// page on some systems (Windows); these open by the system's form of the
// path, so that every name reaches the file system as the user wrote it.

#ifndef KTVCAT_CONVERSION_PLATFORM_FILE_STREAM_H_
#define KTVCAT_CONVERSION_PLATFORM_FILE_STREAM_H_

#include <fstream>
#include <ios>
#include <string_view>

namespace ktvcat::platform {

// Opens `stream` on the file at the UTF-8 path `path` with `mode`, as
// std::ofstream::open does (the stream's state tells whether it opened).
void OpenFileStream(std::ofstream& stream, std::string_view path, std::ios::openmode mode);

// Opens `stream` on the file at the UTF-8 path `path` with `mode`, as
// std::ifstream::open does.
void OpenFileStream(std::ifstream& stream, std::string_view path, std::ios::openmode mode);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_FILE_STREAM_H_
