# The show's sine, cosine, arc tangent and square root on Windows: the tables
# the show derives from them (tests/show_maths.cpp), built here and, with
# mingw-w64, for Windows, and printed the same by both, the Windows program
# run under Wine (tests/windows_maths.sh; skipped without mingw-w64 or Wine).
# Not in the sanitizer build, which has no Windows side.
if(INTRO_SANITIZE)
  return()
endif()
add_executable(show_maths ${CMAKE_CURRENT_LIST_DIR}/show_maths.cpp)
target_link_libraries(show_maths PRIVATE show)

find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
set(SHOW_MATHS_EXE "")
if(MINGW_CXX)
  # The show's sources and flags as the Windows build compiles them, with the
  # Windows source of the seam, in one command: no Windows library is needed.
  set(SHOW_MATHS_EXE ${CMAKE_CURRENT_BINARY_DIR}/show_maths_windows.exe)
  set(show_maths_sources ${SHOW_SOURCES} ${SHOW_ROOT}/hw/os_windows.cpp ${CMAKE_CURRENT_LIST_DIR}/show_maths.cpp)
  add_custom_command(OUTPUT ${SHOW_MATHS_EXE}
    COMMAND ${MINGW_CXX} -std=c++20 -O3 -DNDEBUG ${SHOW_COMPILE_OPTIONS} -I${CMAKE_SOURCE_DIR}
      ${show_maths_sources} -static -lwinmm -lshell32 -lole32 -luuid -o ${SHOW_MATHS_EXE}
    DEPENDS ${show_maths_sources}
    COMMENT "Building show_maths_windows.exe"
    VERBATIM)
  add_custom_target(show_maths_exe ALL DEPENDS ${SHOW_MATHS_EXE})
endif()

add_test(NAME windows_show_maths
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_maths.sh $<TARGET_FILE:show_maths> "${SHOW_MATHS_EXE}"
    ${CMAKE_BINARY_DIR}/wine/prefix)
set_tests_properties(windows_show_maths PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK wine)
