// What File is on every system: the ownership of one handle. The calls of the
// system are in <system>/file.cc.

#include "conversion/platform/file.h"

#include <utility>

namespace ktvcat::platform {

File::~File() { Close(); }

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
  }
  return *this;
}

}  // namespace ktvcat::platform
