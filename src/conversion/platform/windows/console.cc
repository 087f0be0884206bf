#include "conversion/platform/console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "conversion/platform/windows/file_status.h"

namespace ktvcat::platform {
namespace {

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

void PrepareConsole() {
  // The console shows the UTF-8 that the program writes; the standard
  // streams carry the program's bytes as they are ("\n", not "\r\n"), so
  // that what it writes to a file or pipe is what the Linux build writes.
  ::SetConsoleOutputCP(CP_UTF8);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::_setmode(::_fileno(stdin), _O_BINARY);
}

// msvcrt's _isatty is true for every character device, NUL too.
bool IsTerminal(int descriptor) { return IsConsole(HandleOf(descriptor)); }

int TerminalColumns(int descriptor) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(HandleOf(descriptor), &info)) return 0;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? columns : 0;
}

bool WriteToSameFile(int a, int b) {
  const HANDLE first = HandleOf(a);
  const HANDLE second = HandleOf(b);
  if (first == INVALID_HANDLE_VALUE || second == INVALID_HANDLE_VALUE) return false;
  if (first == second) return true;
  if (IsConsole(first) && IsConsole(second)) return true;
  BY_HANDLE_FILE_INFORMATION one;
  BY_HANDLE_FILE_INFORMATION other;
  return ::GetFileType(first) == FILE_TYPE_DISK && ::GetFileType(second) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(first, &one) &&
         ::GetFileInformationByHandle(second, &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber &&
         one.nFileIndexHigh == other.nFileIndexHigh && one.nFileIndexLow == other.nFileIndexLow;
}

std::error_code StatusOfDescriptor(int descriptor, FileStatus* status) {
  const HANDLE handle = descriptor < 0 ? INVALID_HANDLE_VALUE : HandleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
    return std::make_error_code(std::errc::bad_file_descriptor);
  }
  return StatusOfHandle(handle, status);
}

int DuplicateDescriptor(int descriptor) {
  const int copy = ::_dup(descriptor);
  if (copy < 0) return -1;
  if (copy <= 2) {
    // The standard streams' numbers were free: take one above them.
    const int above = DuplicateDescriptor(descriptor);
    ::_close(copy);
    return above;
  }
  ::SetHandleInformation(HandleOf(copy), HANDLE_FLAG_INHERIT, 0);
  return copy;
}

}  // namespace ktvcat::platform
