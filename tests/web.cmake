# The page (build/web/, ./build.sh web): its player against the desktop's over
# the whole module, and
# the whole show in Chromium against intro-capture. Registered when the
# configuration names the page (INTRO_WEB_DIR, as ./build.sh test does); each
# test skips, saying why, when what it needs is missing.
if(INTRO_WEB_DIR)
  add_executable(web_music_desktop ${CMAKE_CURRENT_LIST_DIR}/web_music_desktop.cpp)
  target_include_directories(web_music_desktop PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(web_music_desktop PRIVATE PkgConfig::OPENMPT)
  add_dependencies(web_music_desktop assets)
  add_test(NAME web_music_same_as_desktop
    COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/web_music.mjs ${INTRO_WEB_DIR}
      $<TARGET_FILE:web_music_desktop> ${STAGE_DIR}/saturne.MOD ${CMAKE_CURRENT_BINARY_DIR}/web_music)
  set_tests_properties(web_music_same_as_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

  # A whole show in Chromium, traced by the page and replayed through
  # intro-capture. Alone: its pacing and its figures want a quiet machine.
  function(add_browser_show_test name script)
    add_test(NAME ${name}
      COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${script}.mjs ${INTRO_WEB_DIR} ${INTRO_NODE_MODULES}
        $<TARGET_FILE:intro-capture> ${STAGE_DIR} $<TARGET_FILE:web_capture_frames>
        ${CMAKE_CURRENT_BINARY_DIR}/${script})
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 RUN_SERIAL TRUE)
  endfunction()

  # With the keys, a hidden tab, the end and a missing file.
  add_browser_show_test(web_browser_whole_show web_browser)
  # Touch on emulated phones, the mouse and a gamepad: whole shows without a key.
  add_browser_show_test(web_browser_every_viewer web_viewer)
endif()
