# The fuzz targets, added at the end of the top-level CMakeLists.txt of the
# fuzz build (see fuzz.cmake). Binaries land in build-fuzz/bin.
add_library(ktv_fuzz_entry_points STATIC ${KTVCAT_FUZZ_DIR}/entry_points.cc)
target_include_directories(ktv_fuzz_entry_points PUBLIC ${KTVCAT_FUZZ_DIR})
target_link_libraries(ktv_fuzz_entry_points PUBLIC ktv_query ktv_access ktv_base mdbgen_lib)

foreach(fuzzer access_database_fuzzer select_statement_fuzzer)
  add_executable(${fuzzer} ${KTVCAT_FUZZ_DIR}/${fuzzer}.cc)
  target_link_libraries(${fuzzer} PRIVATE ktv_fuzz_entry_points)
  target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
endforeach()
