/*
 * Gives a test its own folder on disk, with helpers to write, list and read back files. The
 * constructor stores the folder it created in path_, and File, Write, Names and the destructor all
 * work from that. Text crosses into std::filesystem through one pair of UTF-8 conversions, and
 * paths are handed back as text the same way. Failing to create, write or open something throws,
 * while clean-up in the destructor ignores errors.
 */
#include "scratch_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "conversion/platform/file_system.h"
#include "conversion/platform/path.h"

namespace ktvcat::test_support {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text in the tests as in the program; std::filesystem's
// narrow strings are the C library's code page on Windows.
fs::path PathOfUtf8(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8OfPath(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

ScratchFolder::ScratchFolder(std::string_view purpose) {
  std::string created;
  if (const std::error_code error = platform::CreateUniqueFolder(
          platform::JoinPath(platform::TemporaryFolder(), "ktvcat-" + std::string(purpose) + "-"),
          &created)) {
    throw std::runtime_error("cannot create a scratch folder " + created + ": " + error.message());
  }
  path_ = PathOfUtf8(created);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // The folder itself comes first: without the owner's read and search permission the walk below
  // could not open it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // An entry is visited before the iterator descends into it, so a locked subfolder is opened up
  // in time for increment to enter it.
  for (fs::recursive_directory_iterator it(path_, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    // fs::permissions follows symbolic links, so without this test a link could change the mode of
    // a target outside the folder.
    if (!it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(path_, ignored);
}

// `name` must be relative, since operator/ lets an absolute path replace path_.
std::string ScratchFolder::File(std::string_view name) const {
  return Utf8OfPath(path_ / PathOfUtf8(name));
}

std::string ScratchFolder::Write(std::string_view name, std::string_view bytes) const {
  const std::string path = File(name);
  std::ofstream out(PathOfUtf8(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) throw std::runtime_error("cannot write " + path);
  return path;
}

std::vector<std::string> ScratchFolder::Names() const {
  std::vector<std::string> names;
  // Lists the top level only, in an unspecified order, hence the sort.
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.push_back(Utf8OfPath(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + Utf8OfPath(path));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileBytes(const std::string& utf8_path) {
  return ReadFileBytes(PathOfUtf8(utf8_path));
}

// Without this overload a string literal would be ambiguous, as it converts equally well to
// std::string and fs::path.
std::string ReadFileBytes(const char* utf8_path) { return ReadFileBytes(std::string(utf8_path)); }

}  // namespace ktvcat::test_support
