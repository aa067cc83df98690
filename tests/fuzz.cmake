# Fuzzing the loaders and the text scroller with libFuzzer (tests/fuzz/).
# The targets are built with clang++ in a tree of their own, build/fuzz, by
# the fuzz_build test; each fuzz_<target> test then fuzzes for a bounded
# time, starting from the staged data files, the handmade seeds and every
# committed regression input. Skipped (exit 77) when clang++ or its libFuzzer
# runtime is missing, and left out of the sanitizer build, whose compiler
# is not clang's and whose sanitizers the targets carry already.
set(INTRO_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")

if(INTRO_SANITIZE)
  message(STATUS "Fuzz targets: run by the normal build, not this sanitizer build")
  return()
endif()

find_program(FUZZ_CLANGXX NAMES clang++ clang++-14)
if(NOT FUZZ_CLANGXX)
  message(STATUS "Fuzz targets: clang++ not found, the fuzz tests will be skipped")
endif()

set(FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR}/fuzz)
set(FUZZ_BUILD_DIR ${CMAKE_BINARY_DIR}/fuzz)

add_test(NAME fuzz_build
  COMMAND bash ${FUZZ_DIR}/fuzz.sh build ${CMAKE_SOURCE_DIR} ${FUZZ_BUILD_DIR})
set_tests_properties(fuzz_build PROPERTIES
  FIXTURES_SETUP fuzz_targets SKIP_RETURN_CODE 77 TIMEOUT 900)

# Target, then the staged data files it starts from.
set(FUZZ_SEEDS_litbmp fond.bmp debut.bmp tb0.bmp)
set(FUZZ_SEEDS_litfleche fclairl.bmp fsmbrl.bmp)
set(FUZZ_SEEDS_litfont font-4.bmp)
set(FUZZ_SEEDS_littexte francais.txt anglais.txt)
set(FUZZ_SEEDS_afftexte francais.txt anglais.txt)

foreach(target litbmp litfleche litfont littexte afftexte)
  set(seeds ${FUZZ_DIR}/seeds/${target}/ ${FUZZ_DIR}/regressions/${target}/)
  foreach(file ${FUZZ_SEEDS_${target}})
    list(APPEND seeds ${STAGE_DIR}/${file})
  endforeach()
  add_test(NAME fuzz_${target}
    COMMAND bash ${FUZZ_DIR}/fuzz.sh run ${FUZZ_BUILD_DIR} ${target} ${INTRO_FUZZ_SECONDS} ${seeds})
  math(EXPR limit "${INTRO_FUZZ_SECONDS} + 120")
  set_tests_properties(fuzz_${target} PROPERTIES
    FIXTURES_REQUIRED fuzz_targets SKIP_RETURN_CODE 77 TIMEOUT ${limit})
endforeach()
