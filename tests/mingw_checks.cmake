# Checks of the Windows build that need no Windows library: programs built
# here for this system and, with mingw-w64, for Windows from the same
# sources, the Windows one run under Wine (skipped without mingw-w64 or Wine).
#   windows_show_maths  the tables the show derives from sin, cos, atan and
#                       sqrt are the same on both (tests/show_maths.cpp,
#                       tests/windows_maths.sh)
#   os_seam_windows     the operating system seam keeps its word on both, with
#                       names that are not ASCII (tests/os_seam_check.cpp,
#                       tests/os_seam_check.sh)
# Not in the sanitizer build, which has no Windows side.
if(INTRO_SANITIZE)
  return()
endif()
# NAME (this system's, linked with LIBRARY) and NAME_windows.exe, built from
# SOURCES and the Windows source of the seam with the Windows build's flags.
function(add_program_for_both name library)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${library})
  set(sources ${ARGN} ${SHOW_ROOT}/hw/os_windows.cpp)
  if(library STREQUAL "show")
    list(APPEND sources ${SHOW_SOURCES})
  endif()
  add_windows_test_program(${name}_windows exe SOURCES ${sources} OPTIONS -O3 -DNDEBUG ${SHOW_COMPILE_OPTIONS})
  set(${name}_WINDOWS ${exe} PARENT_SCOPE)
endfunction()

add_program_for_both(show_maths show ${CMAKE_CURRENT_LIST_DIR}/show_maths.cpp)
add_test(NAME windows_show_maths
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_maths.sh $<TARGET_FILE:show_maths> "${show_maths_WINDOWS}"
    ${WINE_PREFIX})
set_tests_properties(windows_show_maths PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK wine)

add_program_for_both(os_seam_check os ${CMAKE_CURRENT_LIST_DIR}/os_seam_check.cpp)
add_test(NAME os_seam_windows
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/os_seam_check.sh $<TARGET_FILE:os_seam_check> "${os_seam_check_WINDOWS}"
    ${WINE_PREFIX})
set_tests_properties(os_seam_windows PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK wine)
