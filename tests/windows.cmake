# The Windows build (build/windows/, ./build.sh windows) proven under Wine,
# against this Linux build. Registered when the configuration names the
# Windows build's folder (INTRO_WINDOWS_DIR, as ./build.sh test does); the
# programs are taken from its zip's folder, as a user unpacks them. Each test
# skips, saying why, where Wine or a tool it needs is missing. They share one
# Wine prefix under this build (WINE_PREFIX, tests/CMakeLists.txt) and so run
# one at a time.
if(INTRO_WINDOWS_DIR)
  find_program(MINGW_OBJDUMP x86_64-w64-mingw32-objdump)
  add_test(NAME windows_zip_contents
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_zip.sh ${INTRO_WINDOWS_DIR}/saturne-win64.zip ${STAGE_DIR}
      ${show_data_names} ${MINGW_OBJDUMP})
  set_tests_properties(windows_zip_contents PROPERTIES TIMEOUT 60)

  add_test(NAME windows_png2bmp_same_bytes
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_png2bmp.sh ${WINDOWS_PROGRAMS}
      $<TARGET_FILE:png2bmp> $<TARGET_FILE:intro-capture> ${STAGE_DIR} ${ICON_DIR}/saturne-256.png ${WINE_PREFIX})
  set_tests_properties(windows_png2bmp_same_bytes PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK wine)

  # intro-capture.exe: two whole shows, the data file faults and Ctrl+C, each
  # against this build's intro-capture (tests/windows_capture.sh).
  foreach(case french-whole english-cut data-faults interrupt)
    add_test(NAME windows_capture_${case}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_capture.sh ${case} ${WINDOWS_PROGRAMS}
        $<TARGET_FILE:intro-capture> ${STAGE_DIR} ${WINE_PREFIX})
    set_tests_properties(windows_capture_${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600 RESOURCE_LOCK wine)
  endforeach()

  add_test(NAME windows_intro_window
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_intro.sh ${WINDOWS_PROGRAMS}
      $<TARGET_FILE:intro-capture> ${STAGE_DIR} $<TARGET_FILE:sdl_closewindow> ${WINE_PREFIX}
      ${ICON_DIR}/saturne-32.png)
  set_tests_properties(windows_intro_window PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 RESOURCE_LOCK wine)
endif()
