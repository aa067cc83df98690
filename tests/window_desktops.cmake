# The window on the desktops a user has (tests/window_desktops.sh): a bare X
# server, X with a window manager (openbox), and native Wayland (sway's
# headless compositor, run by a plain user); on each the show by keys to
# "Bye !" with the menu and F12's picture exact, and the picture whole at 4:3
# as opened, resized, fullscreen and back. Each skips, saying why, where its
# desktop cannot run.
foreach(desktop x x-openbox sway)
  foreach(run show states)
    add_test(NAME window_${desktop}_${run}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_desktops.sh ${desktop} ${run} ${STAGE_DIR}
        $<TARGET_FILE:e2e_compare>)
    set_tests_properties(window_${desktop}_${run} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
  endforeach()
endforeach()
