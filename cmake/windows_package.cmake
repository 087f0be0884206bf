# make windows: ktvcat.exe and mdbgen.exe in a zip with the licence texts and
# README, and an installer (NSIS, packaging/windows/ktvcat.nsi) that puts
# ktvcat on the user's PATH:
#   ktvcat-<version>-windows-x64.zip, ktvcat-<version>-setup.exe
# The licences: ktvcat's (Apache-2.0), libmdb's (LGPL-2.0-or-later, with
# where its source is), SQLite's (public domain), and those of what is linked
# in statically: nlohmann-json, CLI11 and xxHash (Debian's copyright files), MinGW-w64's
# runtime and winpthreads, GCC's runtime libraries.
find_program(KTVCAT_MAKENSIS makensis)
find_program(KTVCAT_ZIP zip)
set(stage ${CMAKE_BINARY_DIR}/package/ktvcat-${PROJECT_VERSION}-windows-x64)
set(windows_zip ${CMAKE_BINARY_DIR}/ktvcat-${PROJECT_VERSION}-windows-x64.zip)
set(windows_setup ${CMAKE_BINARY_DIR}/ktvcat-${PROJECT_VERSION}-setup.exe)
set(licences
  ${CMAKE_SOURCE_DIR}/third_party/libmdb/COPYING.LIB
  ${CMAKE_BINARY_DIR}/third_party/sqlite/LICENSE-sqlite.md)
set(copyright_files
  nlohmann-json:/usr/share/doc/nlohmann-json3-dev/copyright
  cli11:/usr/share/doc/libcli11-dev/copyright
  xxhash:/usr/share/doc/libxxhash-dev/copyright
  mingw-w64-runtime:/usr/share/doc/mingw-w64-x86-64-dev/copyright
  gcc-runtime:/usr/share/doc/gcc-mingw-w64-base/copyright)
set(copy_commands)
foreach(entry IN LISTS copyright_files)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 file)
  list(APPEND copy_commands COMMAND ${CMAKE_COMMAND} -E copy ${file} ${stage}/licences/${name}.txt)
endforeach()

add_custom_command(
  OUTPUT ${windows_zip} ${windows_setup}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/licences
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:ktvcat> $<TARGET_FILE:mdbgen> ${stage}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/README.md ${stage}/README.md
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${stage}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${licences} ${stage}/licences
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/third_party/libmdb/README.md
          ${stage}/licences/libmdb-README.md
  ${copy_commands}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${windows_zip}
  COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}/package ${KTVCAT_ZIP} -q -r -X ${windows_zip}
          ktvcat-${PROJECT_VERSION}-windows-x64
  COMMAND ${KTVCAT_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DSTAGE=${stage}
          -DOUTFILE=${windows_setup} ${CMAKE_SOURCE_DIR}/packaging/windows/ktvcat.nsi
  DEPENDS ktvcat mdbgen ${CMAKE_SOURCE_DIR}/packaging/windows/ktvcat.nsi ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "The Windows zip and installer"
  VERBATIM)
add_custom_target(windows_package DEPENDS ${windows_zip} ${windows_setup})
