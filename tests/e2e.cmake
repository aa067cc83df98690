# The show end to end in its real window (tests/e2e_show.sh): `intro` from the
# stage folder with the generated data files and the real music player, on a
# private virtual X display, ended in every phase by a window close, SIGINT,
# SIGTERM, or Up and Esc; the menu also screenshot against intro-capture.
# Skipped where Xvfb, xdotool or ImageMagick is missing.
add_executable(e2e_compare ${CMAKE_CURRENT_LIST_DIR}/e2e_compare.cpp)
target_include_directories(e2e_compare PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(e2e_compare PRIVATE test_png_reader)

set(E2E_SHOW_RUNS
  menu-close menu-sigint menu-sigterm
  title-close title-sigint title-sigterm
  phaseA-close phaseA-sigint phaseA-cut
  phaseB-close phaseB-sigterm phaseB-cut
  final-close final-sigint final-sigterm)
foreach(run ${E2E_SHOW_RUNS})
  add_test(NAME e2e_show_${run}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_show.sh ${run} ${STAGE_DIR}
      $<TARGET_FILE:e2e_compare> $<TARGET_FILE:sdl_closewindow>)
  set_tests_properties(e2e_show_${run} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
