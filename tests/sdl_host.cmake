# The desktop host: its scan code table and software scaler, and runs of
# `intro` on a virtual X display driven by simulated keys (skipped where Xvfb
# or xdotool is missing).
add_executable(sdl_host_tests ${CMAKE_CURRENT_LIST_DIR}/sdl_keymap_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_keyqueue_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/os_interrupt_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_display_tests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_scale_tests.cpp ${CMAKE_CURRENT_LIST_DIR}/capture_fixture.cpp)
target_link_libraries(sdl_host_tests PRIVATE os window_scale test_png_reader PkgConfig::SDL2 PNG::PNG GTest::gtest GTest::gtest_main)
target_include_directories(sdl_host_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(sdl_host_tests PRIVATE
  INTRO_CAPTURE="$<TARGET_FILE:intro-capture>" INTRO_PROGRAM="$<TARGET_FILE:intro>" STAGE_DIR="${STAGE_DIR}")
add_dependencies(sdl_host_tests intro intro-capture)
gtest_discover_tests(sdl_host_tests DISCOVERY_TIMEOUT 60)

add_executable(sdl_testdata ${CMAKE_CURRENT_LIST_DIR}/sdl_testdata.cpp)
# The window manager's close request, sent with Xlib.
find_package(X11 REQUIRED)
add_executable(sdl_closewindow ${CMAKE_CURRENT_LIST_DIR}/sdl_closewindow.cpp)
target_link_libraries(sdl_closewindow PRIVATE X11::X11)

add_test(NAME intro_window_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_window.sh
    $<TARGET_FILE:intro> $<TARGET_FILE:sdl_testdata> $<TARGET_FILE:sdl_closewindow>
    ${CMAKE_SOURCE_DIR}/dist/saturne.desktop.in ${ICON_DIR}/saturne-64.png)
set_tests_properties(intro_window_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

add_test(NAME intro_screenshot_e2e
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sdl_screenshot.sh
    $<TARGET_FILE:intro> $<TARGET_FILE:intro-capture> ${STAGE_DIR})
set_tests_properties(intro_screenshot_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

if(INTRO_SANITIZE)
  # The system's X11, D-Bus and GL libraries keep allocations to the end of the
  # process; leaks of our own code are looked for by the unit tests.
  set_tests_properties(intro_window_e2e intro_screenshot_e2e PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endif()
