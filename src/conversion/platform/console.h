// The standard streams and the terminal they may go to.
//
// Descriptors are the C library's (0, 1, 2 are the standard streams; on
// Windows msvcrt's descriptors of the same numbers).

#ifndef KTVCAT_CONVERSION_PLATFORM_CONSOLE_H_
#define KTVCAT_CONVERSION_PLATFORM_CONSOLE_H_

namespace ktvcat::platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Makes the console show the UTF-8 text the program writes (POSIX: a
// terminal takes the bytes as they are, so nothing). Call once, first in main.
void PrepareConsole();

// True when `descriptor` is a terminal (isatty(3)).
bool IsTerminal(int descriptor);

// The width in columns of the terminal `descriptor` writes to
// (TIOCGWINSZ); 0 when it is no terminal or does not say.
int TerminalColumns(int descriptor);

// True when the two descriptors write to the same file or pipe, as with
// "> log 2>&1".
bool WriteToSameFile(int a, int b);

// A new descriptor of what `descriptor` writes to, numbered above the
// standard streams and closed across exec; -1 when none is left. The caller
// owns it.
int DuplicateDescriptor(int descriptor);

}  // namespace ktvcat::platform

#endif  // KTVCAT_CONVERSION_PLATFORM_CONSOLE_H_
