// ktvcat: the command line of the catalogue converter. The commands and their
// conventions are in cli/command_line.h; here the process's streams.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/report_writer.h"
#include "cli/user_message.h"
#include "conversion/platform/arguments.h"
#include "conversion/platform/console.h"
#include "conversion/platform/memory.h"

namespace platform = ktvcat::platform;

int main(int argc, char** argv) {
  platform::KeepLargeBlocksReturnable();
  platform::PrepareConsole();
  try {
    // Inside the try: both allocate (the streams' buffers, the command model),
    // and a memory limit can already be reached there.
    std::ios::sync_with_stdio(false);
    ktvcat::cli::CommandLine command_line;
    const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
    return command_line.Run(
        args, std::cout, std::cerr,
        {.err_is_terminal = platform::IsTerminal(platform::kStandardError),
         // Whether stdout and stderr are the same file or pipe (as with "> log 2>&1").
         .err_is_out =
             platform::WriteToSameFile(platform::kStandardOutput, platform::kStandardError)});
  } catch (const std::exception& e) {
    // What a command did not catch itself: a limit reached outside its run
    // (no thread for its display, no memory), said in one line, never an abort.
    std::cout.flush();
    std::cerr << ktvcat::cli::MessageLine(ktvcat::cli::ExceptionMessage(e)) << std::flush;
    return ktvcat::cli::kExitFailed;
  }
}
