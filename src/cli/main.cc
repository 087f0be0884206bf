// ktvcat: the command line of the catalogue converter. The commands and their
// conventions are in cli/command_line.h; here the process's streams.

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/base/heap_release.h"

namespace {

// Whether stdout and stderr are the same file or pipe (as with "> log 2>&1").
bool ErrIsOut() {
  struct stat out {};
  struct stat err {};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
         out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) would end the process by SIGXFSZ in the
  // middle of a write, leaving its lock and partial files; ignored, the
  // write fails with EFBIG and the run ends as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  ktvcat::KeepLargeBlocksReturnable();
  try {
    // Inside the try: both allocate (the streams' buffers, the command model),
    // and a memory limit can already be reached there.
    std::ios::sync_with_stdio(false);
    ktvcat::cli::CommandLine command_line;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return command_line.Run(args, std::cout, std::cerr,
                            {.out_is_terminal = isatty(STDOUT_FILENO) == 1,
                             .err_is_terminal = isatty(STDERR_FILENO) == 1,
                             .err_is_out = ErrIsOut(),
                             .out_fd = STDOUT_FILENO,
                             .err_fd = STDERR_FILENO});
  } catch (const std::exception& e) {
    // What a command did not catch itself: a limit reached outside its run
    // (no thread for its display, no memory), said in one line, never an abort.
    std::cout.flush();
    std::cerr << ktvcat::cli::MessageLine(ktvcat::cli::ExceptionMessage(e)) << std::flush;
    return ktvcat::cli::kExitFailed;
  }
}
