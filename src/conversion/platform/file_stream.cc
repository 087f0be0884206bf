/*
 * Both overloads turn the UTF-8 text into a path object first, so the stream never opens by a
 * narrow string.
 */
#include "conversion/platform/file_stream.h"

#include "conversion/platform/system_path.h"

namespace ktvcat::platform {

void OpenFileStream(std::ofstream& stream, std::string_view path, std::ios::openmode mode) {
  stream.open(PathFromUtf8(path), mode);
}

void OpenFileStream(std::ifstream& stream, std::string_view path, std::ios::openmode mode) {
  stream.open(PathFromUtf8(path), mode);
}

}  // namespace ktvcat::platform
