# Checks that the five conversion libraries form a stack: a file in
# src/conversion/<lib> includes headers of its own library and of the ones
# below it only (base < access < query < job < check), and nothing of the window, the
# command line or Qt. Run as: cmake -DSOURCE_DIR=<repository> -P layering_check.cmake

set(libraries base access query job check)
set(faults "")
foreach(library IN LISTS libraries)
  list(FIND libraries ${library} level)
  file(GLOB files "${SOURCE_DIR}/src/conversion/${library}/*.h"
                  "${SOURCE_DIR}/src/conversion/${library}/*.cc")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^#include ")
    foreach(line IN LISTS includes)
      if(line MATCHES "^#include \"conversion/([a-z_]+)/")
        list(FIND libraries ${CMAKE_MATCH_1} included_level)
        if(included_level EQUAL -1 OR included_level GREATER level)
          list(APPEND faults "${file}: ${line} (the ${library} library sits below it)")
        endif()
      elseif(line MATCHES "^#include [<\"](app/|cli/|Q[A-Za-z]*[>/])")
        list(APPEND faults "${file}: ${line} (the conversion library uses no window, command line or Qt)")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes against the order of the libraries:\n${text}")
endif()
