# What the Windows build (cmake/mingw-w64-x86_64.cmake) links, where the Linux
# build finds Debian's packages: SQLite from Debian's source package and
# libmdb 1.0.0 from third_party/, both compiled here for MinGW; Debian's
# header-only nlohmann-json and CLI11; Debian's googletest source for the
# tests. No ICU and no Qt: the window is not built for Windows.
add_subdirectory(third_party/sqlite)
add_subdirectory(third_party/libmdb)
add_library(PkgConfig::LIBMDB ALIAS ktv_libmdb)

# The header-only libraries of /usr/include, without the rest of that folder
# (whose C library headers are not MinGW's).
set(ktvcat_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ktvcat_host_headers})
foreach(folder nlohmann CLI)
  if(NOT EXISTS /usr/include/${folder})
    message(FATAL_ERROR "/usr/include/${folder} is missing: run scripts/install-deps --windows")
  endif()
  file(CREATE_LINK /usr/include/${folder} ${ktvcat_host_headers}/${folder} SYMBOLIC)
endforeach()
add_library(ktvcat_nlohmann_json INTERFACE)
target_include_directories(ktvcat_nlohmann_json SYSTEM INTERFACE ${ktvcat_host_headers})
add_library(nlohmann_json::nlohmann_json ALIAS ktvcat_nlohmann_json)
add_library(ktvcat_cli11 INTERFACE)
target_include_directories(ktvcat_cli11 SYSTEM INTERFACE ${ktvcat_host_headers})
add_library(CLI11::CLI11 ALIAS ktvcat_cli11)
# xxHash, used inline (XXH_INLINE_ALL) by diff's fingerprints: its one header.
if(NOT EXISTS /usr/include/xxhash.h)
  message(FATAL_ERROR "/usr/include/xxhash.h is missing: run scripts/install-deps --windows")
endif()
file(MAKE_DIRECTORY ${ktvcat_host_headers}/xxhash)
file(CREATE_LINK /usr/include/xxhash.h ${ktvcat_host_headers}/xxhash/xxhash.h SYMBOLIC)
add_library(ktvcat_xxhash INTERFACE)
target_include_directories(ktvcat_xxhash SYSTEM INTERFACE ${ktvcat_host_headers}/xxhash)

find_package(Threads REQUIRED)

# Build-time tools of the Windows build are Windows programs: they run under
# the emulator (wine), which CMake 3.25 does not put in front of a custom
# command by itself.
set(KTVCAT_RUN_BUILD_TOOL ${CMAKE_CROSSCOMPILING_EMULATOR})
