# The music ends with the show that started it (tests/e2e_music_watch.sh):
# `intro` from the stage folder with the real music player, on a private
# virtual X display, killed in the title, left without its X server, or
# ended while a second show plays. Skipped where Xvfb or xdotool is missing.
foreach(run sigkill xserver two-shows)
  add_test(NAME e2e_music_watch_${run}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/e2e_music_watch.sh ${run} ${STAGE_DIR})
  set_tests_properties(e2e_music_watch_${run} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 90)
endforeach()
