# The page as an installable app that works offline (tests/web_app.mjs), in
# Chromium: its manifest and icons, its worker, a reload offline, a rebuild.
# Registered, like the page's other tests (web.cmake), when the configuration
# names the page; it skips, saying why, when what it needs is missing.
if(INTRO_WEB_DIR)
  add_test(NAME web_app_offline
    COMMAND ${NODE_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/web_app.mjs ${INTRO_WEB_DIR} ${INTRO_NODE_MODULES}
      $<TARGET_FILE:intro-capture> ${STAGE_DIR} $<TARGET_FILE:web_capture_frames>
      ${CMAKE_COMMAND} ${CMAKE_SOURCE_DIR}/web/precache.cmake ${CMAKE_SOURCE_DIR}/web/sw.js
      ${CMAKE_CURRENT_BINARY_DIR}/web_app)
  # Alone, like the whole show in the browser: its figures want a quiet machine.
  set_tests_properties(web_app_offline PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 RUN_SERIAL TRUE)
endif()
