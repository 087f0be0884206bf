/*
 * Reads and examines what lies under a C stdio stream through its Windows handle, going round the
 * stream's own buffer. StatusOfStream and ReadAtStream both turn the FILE* into a handle first and
 * answer an invalid one with ERROR_INVALID_HANDLE; the former then relies on StatusOfHandle, the
 * latter loops over ReadFile with explicit offsets. The handle stays the stream's: nothing here
 * closes it.
 */
#include "conversion/platform/c_stream.h"

#include <io.h>
#include <windows.h>

#include "conversion/platform/windows/file_status.h"
#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {
namespace {

HANDLE HandleOfStream(FILE* stream) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

std::error_code StatusOfStream(FILE* stream, FileStatus* status) {
  const HANDLE handle = HandleOfStream(stream);
  if (handle == INVALID_HANDLE_VALUE) return WindowsError(ERROR_INVALID_HANDLE);
  return StatusOfHandle(handle, status);
}

std::error_code ReadAtStream(FILE* stream, uint64_t offset, std::span<char> out, size_t* done) {
  *done = 0;
  const HANDLE handle = HandleOfStream(stream);
  if (handle == INVALID_HANDLE_VALUE) return WindowsError(ERROR_INVALID_HANDLE);
  // A read at an offset moves the handle's position: put it back, so that
  // the stream finds it where it left it.
  LARGE_INTEGER position{};
  // Moving by zero only reports the position; where that fails, nothing is put back at the end.
  const bool saved = ::SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
  std::error_code error;
  while (*done < out.size()) {
    OVERLAPPED at{};
    const uint64_t from = offset + *done;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const size_t left = out.size() - *done;
    const DWORD ask = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD got = 0;
    if (!::ReadFile(handle, out.data() + *done, ask, &got, &at)) {
      const DWORD failure = ::GetLastError();
      // The end of the file is no error: the caller sees success with *done short of out.size().
      if (failure != ERROR_HANDLE_EOF) error = WindowsError(failure);
      break;
    }
    if (got == 0) break;
    *done += got;
  }
  if (saved) ::SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  return error;
}

// msvcrt has no fopencookie: libmdb keeps its own stream.
FILE* OpenFunctionStream(void*, const StreamFunctions&) { return nullptr; }

}  // namespace ktvcat::platform
