# Checks that the conversion libraries form a stack: a file in
# src/conversion/<lib> includes headers of its own library and of the
# libraries listed for it below only, and nothing of the window, the command
# line or Qt. check and diff sit side by side on the job and use neither the
# other. Run as: cmake -DSOURCE_DIR=<repository> -P layering_check.cmake

cmake_policy(SET CMP0057 NEW)

set(uses_base "")
set(uses_access base)
set(uses_query base access)
set(uses_sqlite base)
set(uses_target base sqlite)
set(uses_job base access query sqlite target)
set(uses_check base access query sqlite target job)
set(uses_diff base access query sqlite target job)
set(libraries base access query sqlite target job check diff)

set(faults "")
file(GLOB folders LIST_DIRECTORIES true "${SOURCE_DIR}/src/conversion/*")
foreach(folder IN LISTS folders)
  get_filename_component(name "${folder}" NAME)
  if(IS_DIRECTORY "${folder}" AND NOT name IN_LIST libraries)
    list(APPEND faults "${folder}: a folder that no rule here names (add it to the stack)")
  endif()
endforeach()
foreach(library IN LISTS libraries)
  file(GLOB files "${SOURCE_DIR}/src/conversion/${library}/*.h"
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
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "includes against the order of the libraries:\n${text}")
endif()
