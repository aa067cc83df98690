# The installed show (tests/install_check.sh): its layout, desktop entry and
# data folder, and the desktop entry's command showing the menu on a private
# virtual X display (skipped where Xvfb, xdotool or ImageMagick is missing).
foreach(check layout menu)
  add_test(NAME install_${check}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install_check.sh ${check} ${CMAKE_BINARY_DIR} ${STAGE_DIR}
      $<TARGET_FILE:e2e_compare>)
  # One at a time: each install writes the build's one install_manifest.txt.
  set_tests_properties(install_${check} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120 RESOURCE_LOCK install_manifest)
endforeach()
