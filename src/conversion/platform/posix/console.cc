/*
 * Answers questions about the console and its descriptors; a width of 0 means that it is unknown.
 */
#include "conversion/platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ktvcat::platform {

static_assert(kStandardOutput == STDOUT_FILENO && kStandardError == STDERR_FILENO);

void PrepareConsole() {}

bool IsTerminal(int descriptor) { return ::isatty(descriptor) == 1; }

int TerminalColumns(int descriptor) {
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 0;
}

bool WriteToSameFile(int a, int b) {
  struct stat first {};
  struct stat second {};
  // Device and inode together identify a file, however each descriptor was opened.
  return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// The lowest number allowed is 3, so the copy never lands on a standard stream's descriptor.
int DuplicateDescriptor(int descriptor) { return ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3); }

}  // namespace ktvcat::platform
