# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# model, so that std::thread and std::mutex work), into programs that need no
# DLL of the compiler's: libgcc, libstdc++ and winpthread are linked in.
#
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KTVCAT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KTVCAT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KTVCAT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KTVCAT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KTVCAT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 8 and later (LCMapStringEx, GetFileInformationByHandleEx), Unicode
# entry points of the Windows API, C99's printf, and the POSIX thread-safe
# time functions (localtime_r) that MinGW offers over msvcrt's.
add_compile_definitions(_WIN32_WINNT=0x0602 WINVER=0x0602 UNICODE _UNICODE
                        __USE_MINGW_ANSI_STDIO=1 _POSIX_THREAD_SAFE_FUNCTIONS)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Release as the Linux build optimises (-O2: GCC 12's -O3 warns falsely of
# overlapping copies in libstdc++'s strings), stripped.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a Release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a Release build")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-s" CACHE STRING "Flags of a Release build")

# Tests and build-time steps of the Windows programs run under wine (64-bit;
# Debian 12 installs it as /usr/lib/wine/wine64, the `wine` wrapper asks for
# the 32-bit half that a 64-bit program does not need).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
