# Included by project() when the fuzz build is configured by scripts/fuzz:
#   cmake -S . -B build-fuzz -DCMAKE_PROJECT_INCLUDE=fuzz/fuzz.cmake ...
# Instruments every target for libFuzzer, ASan and UBSan, and adds the fuzz
# targets (targets.cmake) once the libraries they link are defined.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
set(KTVCAT_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include ${KTVCAT_FUZZ_DIR}/targets.cmake)
