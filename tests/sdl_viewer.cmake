# The window watched by mouse and game controller alone (tests/sdl_viewer.sh),
# each run replayed through intro-capture frame for frame. Skipped where Xvfb
# or xdotool is missing.
add_test(NAME intro_window_viewer_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sdl_viewer.sh ${STAGE_DIR}
    $<TARGET_FILE:web_capture_frames>)
set_tests_properties(intro_window_viewer_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
