/*
 * Diverts what the process writes to standard output or standard error into a scratch file and
 * returns it as text. The constructor keeps a duplicate of the descriptor and puts the scratch
 * file in its place; Stop undoes this, then reads the file back. stream_descriptor_ is set only
 * once setup has succeeded and is reset by Stop, so a later Stop, the destructor's included, finds
 * nothing to do.
 */
#include "conversion/platform/output_capture.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "conversion/platform/windows/windows_text.h"

namespace ktvcat::platform {
namespace {

// The C runtime's errno as an error code (its numbers are the generic ones).
std::error_code RuntimeError() { return {errno, std::generic_category()}; }

// A file of the process's own that goes when its last handle closes; -1 with
// `error` set when it cannot be made (too_many_files_open when the C
// runtime has no descriptor left).
int OpenScratchFile(std::error_code* error) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH) {
    *error = WindowsError(ERROR_PATH_NOT_FOUND);
    return -1;
  }
  // With 0 as its number, this call creates the file to reserve the name; hence CREATE_ALWAYS
  // below, and the deletion if that opening fails.
  if (::GetTempFileNameW(folder, L"ktv", 0, name) == 0) {
    *error = LastWindowsError();
    return -1;
  }
  SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  const HANDLE handle = ::CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &security, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = LastWindowsError();
    ::DeleteFileW(name);
    return -1;
  }
  // On success the descriptor owns the handle, and _close closes both.
  const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (descriptor < 0) {
    *error = RuntimeError();
    ::CloseHandle(handle);
  }
  return descriptor;
}

}  // namespace

OutputCapture::OutputCapture(StandardStream stream) {
  const int fd = stream == StandardStream::kOutput ? 1 : 2;
  // Text buffered before the capture must go to the old target.
  std::fflush(fd == 1 ? stdout : stderr);
  const int capture = OpenScratchFile(&setup_error_);
  if (capture < 0) return;
  const int saved = ::_dup(fd);
  if (saved < 0 || ::_dup2(capture, fd) < 0) {
    // Read errno before the _close calls can change it.
    setup_error_ = RuntimeError();
    if (saved >= 0) ::_close(saved);
    ::_close(capture);
    return;
  }
  stream_descriptor_ = fd;
  saved_ = saved;
  capture_ = capture;
}

OutputCapture::~OutputCapture() { Stop(0); }

std::string OutputCapture::Stop(size_t limit) {
  if (stream_descriptor_ < 0) return "";
  // Text still buffered belongs to the capture, so it must be flushed before the descriptor is
  // switched back.
  std::fflush(stream_descriptor_ == 1 ? stdout : stderr);
  ::_dup2(saved_, stream_descriptor_);
  ::_close(saved_);
  const int capture = static_cast<int>(capture_);
  std::string raw;
  char buf[4096];
  int n;
  ::_lseeki64(capture, 0, SEEK_SET);
  while (raw.size() < limit && (n = ::_read(capture, buf, sizeof buf)) > 0) {
    raw.append(buf, static_cast<size_t>(n));
  }
  // Reads come in blocks of up to 4096 bytes and can overshoot: a limit of 5000 may read 8192 and
  // is cut here.
  if (raw.size() > limit) raw.resize(limit);
  ::_close(capture);
  stream_descriptor_ = -1;
  saved_ = -1;
  capture_ = -1;
  return raw;
}

}  // namespace ktvcat::platform
