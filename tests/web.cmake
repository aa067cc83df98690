# The page (build/web/, ./build.sh web): its player against the desktop's over
# the whole module, and
# the whole show in Chromium against intro-capture. Registered when the
# configuration names the page (INTRO_WEB_DIR, as ./build.sh test does); each
# test skips, saying why, when what it needs is missing.
set(INTRO_WEB_DIR "" CACHE PATH "the assembled page, for its tests")
set(INTRO_NODE_MODULES "" CACHE PATH "node_modules with the page's npm packages")
if(INTRO_WEB_DIR)
  find_program(NODE_PROGRAM node)
  if(NOT NODE_PROGRAM)
    set(NODE_PROGRAM node)
  endif()

  add_executable(web_music_desktop ${CMAKE_CURRENT_LIST_DIR}/web_music_desktop.cpp)
  target_include_directories(web_music_desktop PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(web_music_desktop PRIVATE PkgConfig::OPENMPT)
  add_dependencies(web_music_desktop assets)
  add_test(NAME web_music_same_as_desktop
    COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/web_music.mjs ${INTRO_WEB_DIR}
      $<TARGET_FILE:web_music_desktop> ${STAGE_DIR}/saturne.MOD ${CMAKE_CURRENT_BINARY_DIR}/web_music)
  set_tests_properties(web_music_same_as_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

  add_executable(web_capture_frames ${CMAKE_CURRENT_LIST_DIR}/web_capture_frames.cpp)
  target_include_directories(web_capture_frames PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(web_capture_frames PRIVATE test_png_reader)
  add_dependencies(web_capture_frames intro-capture assets)
  add_test(NAME web_browser_whole_show
    COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/web_browser.mjs ${INTRO_WEB_DIR} ${INTRO_NODE_MODULES}
      $<TARGET_FILE:intro-capture> ${STAGE_DIR} $<TARGET_FILE:web_capture_frames>
      ${CMAKE_CURRENT_BINARY_DIR}/web_browser)
  # Alone: its pacing and its measurements want a quiet machine.
  set_tests_properties(web_browser_whole_show PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
endif()

# Touch on emulated phones, the mouse and a gamepad: whole shows without a
# key, replayed through intro-capture.
if(INTRO_WEB_DIR)
  add_test(NAME web_browser_every_viewer
    COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/web_viewer.mjs ${INTRO_WEB_DIR} ${INTRO_NODE_MODULES}
      $<TARGET_FILE:intro-capture> ${STAGE_DIR} $<TARGET_FILE:web_capture_frames>
      ${CMAKE_CURRENT_BINARY_DIR}/web_viewer)
  # Alone, as the other browser test: its figures want a quiet machine.
  set_tests_properties(web_browser_every_viewer PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
endif()
