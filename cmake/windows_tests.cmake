# The tests of the Windows build (make test-windows): googletest compiled
# for MinGW from Debian's source (/usr/src/googletest, package googletest),
# and the test programs that apply on Windows, run under wine by CTest (the
# toolchain's emulator). A test program that cannot apply on Windows is
# listed with its reason in tests/windows/not_on_windows.cmake and shows up
# in CTest's summary as a disabled test named after it.
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(FATAL_ERROR "/usr/src/googletest is missing: run scripts/install-deps --windows")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)
include(${CMAKE_SOURCE_DIR}/tests/windows/not_on_windows.cmake)
add_subdirectory(tests)

# A program that holds a file open as a player holds its catalogue, for
# tests/windows/end_to_end.
add_executable(hold_file ${CMAKE_SOURCE_DIR}/tests/windows/hold_file.cc)
target_link_options(hold_file PRIVATE -municode)
