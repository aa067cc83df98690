# Exact fullscreen on Xorg's dummy driver with 70 Hz mode lines, run as the
# test's own X server (tests/exact_fullscreen.sh): the mode taken and given
# back on every ending, the pacing at the mode's rate, the picture on
# screen, and a display without such a mode. Skipped where Xorg, its dummy
# driver, xrandr or xdotool is missing, or Xorg cannot start.
add_executable(sdl_exact_blanks ${CMAKE_CURRENT_LIST_DIR}/sdl_exact_blanks.cpp)
target_link_libraries(sdl_exact_blanks PRIVATE window_exact_x11 os PkgConfig::SDL2)
target_include_directories(sdl_exact_blanks PRIVATE ${CMAKE_SOURCE_DIR})

add_test(NAME intro_exact_fullscreen_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/exact_fullscreen.sh ${STAGE_DIR}
    $<TARGET_FILE:e2e_compare> $<TARGET_FILE:sdl_closewindow> $<TARGET_FILE:sdl_exact_blanks>)
set_tests_properties(intro_exact_fullscreen_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
if(INTRO_SANITIZE)
  set_tests_properties(intro_exact_fullscreen_e2e PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
