# Checks that the conversion libraries form a stack: a file in
# src/conversion/<lib> includes headers of its own library and of the
# libraries listed for it below only, and nothing of the window, the command
# line or Qt. check and diff sit side by side on the job and use neither the
# other.
#
# And that the operating system is reached through one seam: in all of src/
# (the library and both programs) and in mdbgen, the system's own headers (<unistd.h>,
# <fcntl.h>, <sys/...>, <signal.h>, <windows.h>, ...) are included only by
# src/conversion/platform/<system>/, std::filesystem (so a std::string never
# becomes a path but through platform/system_path.h) and that header only by
# src/conversion/platform/, and no file outside the platform asks which
# system it is built for (#if defined(_WIN32), __linux__, __GLIBC__, ...).
# A library's own file for one system, <name>_windows.cc beside
# <name>_icu.cc, which CMake picks for the Windows build (the system's text
# services where the Linux build has ICU's), may include Windows' headers.
# Run as: cmake -DSOURCE_DIR=<repository> -P layering_check.cmake

cmake_policy(SET CMP0057 NEW)

set(uses_platform "")
set(uses_base platform)
set(uses_access platform base)
set(uses_query platform base access)
set(uses_sqlite platform base)
set(uses_target platform base sqlite)
set(uses_job platform base access query sqlite target)
set(uses_check platform base access query sqlite target job)
set(uses_diff platform base access query sqlite target job)
set(libraries platform base access query sqlite target job check diff)

# Headers of POSIX and of Windows: only their own implementations include them.
set(posix_headers
    "unistd|fcntl|signal|dirent|termios|poll|pwd|grp|limits|malloc|dlfcn|spawn|sys/[a-z_/]+")
set(windows_headers "windows|winbase|winnls|io|direct|conio|shellapi|fileapi|processenv")
set(system_question "^#[ \t]*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|__linux__|__unix__|__APPLE__|__GLIBC__|_MSC_VER|__MINGW32__|__MINGW64__|__CYGWIN__)")

set(faults "")
file(GLOB folders LIST_DIRECTORIES true "${SOURCE_DIR}/src/conversion/*")
foreach(folder IN LISTS folders)
  get_filename_component(name "${folder}" NAME)
  if(IS_DIRECTORY "${folder}" AND NOT name IN_LIST libraries)
    list(APPEND faults "${folder}: a folder that no rule here names (add it to the stack)")
  endif()
endforeach()
foreach(library IN LISTS libraries)
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/conversion/${library}/*.h"
                          "${SOURCE_DIR}/src/conversion/${library}/*.cc")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include ")
    foreach(line IN LISTS includes)
      if(line MATCHES "^#include \"conversion/([a-z_]+)/")
        set(included ${CMAKE_MATCH_1})
        if(NOT included STREQUAL library AND NOT included IN_LIST uses_${library})
          list(APPEND faults "${file}: ${line} (the ${library} library may use only: ${uses_${library}})")
        endif()
      elseif(line MATCHES "^#include [<\"](app/|cli/|Q[A-Za-z]*[>/])")
        list(APPEND faults "${file}: ${line} (the conversion library uses no window, command line or Qt)")
      endif()
    endforeach()
  endforeach()
endforeach()

# The seam, over every file of src/ and of mdbgen (a program of its own).
file(GLOB_RECURSE sources "${SOURCE_DIR}/src/*.h" "${SOURCE_DIR}/src/*.cc"
                          "${SOURCE_DIR}/tools/mdbgen/*.h" "${SOURCE_DIR}/tools/mdbgen/*.cc")
foreach(file IN LISTS sources)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  set(in_platform FALSE)
  set(system "")
  if(relative MATCHES "^src/conversion/platform/")
    set(in_platform TRUE)
    if(relative MATCHES "^src/conversion/platform/(posix|windows)/")
      set(system ${CMAKE_MATCH_1})
    endif()
  elseif(relative MATCHES "^src/conversion/[a-z_]+/[a-z_]+_windows\\.cc$")
    set(system windows)
  endif()
  file(STRINGS "${file}" lines REGEX "^#|std::filesystem|fs::")
  foreach(line IN LISTS lines)
    # msvcrt has a <fcntl.h> of its own (_O_BINARY, _O_NOINHERIT).
    if(line MATCHES "^#include <(${posix_headers})\\.h>" AND NOT system STREQUAL "posix" AND
       NOT (system STREQUAL "windows" AND line MATCHES "^#include <fcntl\\.h>"))
      list(APPEND faults "${relative}: ${line} (a POSIX header: only src/conversion/platform/posix/ includes it)")
    elseif(line MATCHES "^#include <(${windows_headers})\\.h>" AND NOT system STREQUAL "windows")
      list(APPEND faults "${relative}: ${line} (a Windows header: only src/conversion/platform/windows/ includes it)")
    elseif(NOT in_platform AND line MATCHES "^#include <filesystem>|std::filesystem|(^|[^a-z_])fs::|^#include \"conversion/platform/(system_path\\.h|posix/|windows/)")
      list(APPEND faults "${relative}: ${line} (paths are UTF-8 std::string outside src/conversion/platform: use platform/path.h and platform/file_system.h)")
    elseif(NOT in_platform AND line MATCHES "${system_question}")
      list(APPEND faults "${relative}: ${line} (only src/conversion/platform/ asks which system it is built for)")
    endif()
  endforeach()
endforeach()

# Each library of others behind its one wrapper: SQLite's header only in
# src/conversion/sqlite/, libmdb's only in src/conversion/access/.
foreach(file IN LISTS sources)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${file}")
  file(STRINGS "${file}" lines REGEX "^#include <(sqlite3|mdbtools)\\.h>")
  foreach(line IN LISTS lines)
    if(line MATCHES "<sqlite3[.]h>" AND NOT relative MATCHES "^src/conversion/sqlite/")
      list(APPEND faults "${relative}: ${line} (SQLite is reached through src/conversion/sqlite/ only)")
    elseif(line MATCHES "<mdbtools[.]h>" AND NOT relative MATCHES "^src/conversion/access/")
      list(APPEND faults "${relative}: ${line} (libmdb is reached through src/conversion/access/ only)")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes against the order of the libraries or the platform seam:\n${text}")
endif()
