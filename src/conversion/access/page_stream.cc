#include "conversion/access/page_stream.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "conversion/platform/c_stream.h"

namespace ktvcat {
namespace {

class PageStream {
 public:
  PageStream(FILE* source, uint64_t size, size_t page_size)
      : source_(source), size_(size), page_size_(page_size), stdio_buffer_(page_size) {}

  // The stream's own buffer, one page long: stdio reads a stream made by
  // OpenFunctionStream a buffer at a time (one byte at a time when unbuffered), so
  // a page-long buffer makes each page read one Read of a whole page.
  std::vector<char>& stdio_buffer() { return stdio_buffer_; }

  ptrdiff_t Read(char* out, size_t length) {
    if (length == page_size_ && position_ % page_size_ == 0) {
      return ReadPage(out);
    }
    const ptrdiff_t done = ReadFromFile(out, length, position_);
    if (done > 0) position_ += static_cast<uint64_t>(done);
    return done;
  }

  int Seek(int64_t* offset, int whence) {
    int64_t base = 0;
    switch (whence) {
      case SEEK_SET:
        break;
      case SEEK_CUR:
        base = static_cast<int64_t>(position_);
        break;
      case SEEK_END:
        base = static_cast<int64_t>(size_);
        break;
      default:
        errno = EINVAL;
        return -1;
    }
    int64_t target = 0;
    if (__builtin_add_overflow(base, static_cast<int64_t>(*offset), &target) || target < 0) {
      errno = EINVAL;
      return -1;
    }
    position_ = static_cast<uint64_t>(target);
    *offset = target;
    return 0;
  }

  int Close() { return fclose(source_); }

 private:
  struct KeptPage {
    uint64_t offset = UINT64_MAX;
    std::vector<char> bytes;
  };

  ptrdiff_t ReadPage(char* out) {
    for (const KeptPage& page : kept_) {
      if (page.offset == position_) {
        std::memcpy(out, page.bytes.data(), page_size_);
        position_ += page_size_;
        return static_cast<ptrdiff_t>(page_size_);
      }
    }
    const ptrdiff_t done = ReadFromFile(out, page_size_, position_);
    if (done < 0) return done;
    // Only whole pages are kept: a short one is the file's end, read again
    // next time in case the file has grown.
    if (static_cast<size_t>(done) == page_size_) {
      KeptPage& page = kept_[next_to_replace_];
      next_to_replace_ = (next_to_replace_ + 1) % kept_.size();
      page.bytes.assign(out, out + page_size_);
      page.offset = position_;
    }
    position_ += static_cast<uint64_t>(done);
    return done;
  }

  // Reads up to `length` bytes at `offset`, fewer only at the file's end,
  // as read(2) would.
  ptrdiff_t ReadFromFile(char* out, size_t length, uint64_t offset) const {
    size_t done = 0;
    const std::error_code error =
        platform::ReadAtStream(source_, offset, std::span<char>(out, length), &done);
    if (error && done == 0) {
      errno = error.category() == std::generic_category() ? error.value() : EIO;
      return -1;
    }
    return static_cast<ptrdiff_t>(done);
  }

  FILE* const source_;
  const uint64_t size_;
  const size_t page_size_;
  std::vector<char> stdio_buffer_;
  uint64_t position_ = 0;
  std::array<KeptPage, 2> kept_;
  size_t next_to_replace_ = 0;
};

ptrdiff_t ReadStream(void* cookie, char* out, size_t length) {
  return static_cast<PageStream*>(cookie)->Read(out, length);
}

int SeekStream(void* cookie, int64_t* offset, int whence) {
  return static_cast<PageStream*>(cookie)->Seek(offset, whence);
}

int CloseStream(void* cookie) {
  std::unique_ptr<PageStream> stream(static_cast<PageStream*>(cookie));
  return stream->Close();
}

}  // namespace

FILE* OpenPageStream(FILE* source, uint64_t size, size_t page_size) {
  if (source == nullptr || fileno(source) < 0 || page_size == 0) return nullptr;
  auto stream = std::unique_ptr<PageStream>(new (std::nothrow) PageStream(source, size, page_size));
  if (stream == nullptr) return nullptr;
  const platform::StreamFunctions functions{ReadStream, SeekStream, CloseStream};
  FILE* file = platform::OpenFunctionStream(stream.get(), functions);
  if (file == nullptr) return nullptr;
  PageStream* owned = stream.release();  // closing `file` deletes it
  std::vector<char>& buffer = owned->stdio_buffer();
  // Cannot fail before the first read; if it did, stdio's own buffer would
  // still read right, only without the kept pages.
  static_cast<void>(setvbuf(file, buffer.data(), _IOFBF, buffer.size()));
  return file;
}

}  // namespace ktvcat
