// A fresh folder under the system's temporary folder for one test (or one
// suite), removed with everything in it when the object goes.

#ifndef KTVCAT_TESTS_SUPPORT_SCRATCH_FOLDER_H_
#define KTVCAT_TESTS_SUPPORT_SCRATCH_FOLDER_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ktvcat::test_support {

class ScratchFolder {
 public:
  // Creates <temporary folder>/ktvcat-<purpose>-XXXXXX. Throws
  // std::runtime_error naming the folder and the system's reason when it
  // cannot be made.
  explicit ScratchFolder(std::string_view purpose = "test");
  // Removes the folder and its contents, giving the owner back the
  // permissions a test took away so that nothing is left behind.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder (nothing is created).
  std::string File(std::string_view name) const;
  // Writes `bytes` to `name` inside the folder and returns its path. Throws
  // std::runtime_error when the file cannot be written.
  std::string Write(std::string_view name, std::string_view bytes) const;
  // The names of the entries in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

// The whole content of the file at `path`. Throws std::runtime_error when it
// cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);
// The same, for a path as UTF-8 text (as the program takes paths).
std::string ReadFileBytes(const std::string& utf8_path);
std::string ReadFileBytes(const char* utf8_path);

}  // namespace ktvcat::test_support

#endif  // KTVCAT_TESTS_SUPPORT_SCRATCH_FOLDER_H_
