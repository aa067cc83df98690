# The page in each of the three engines (tests/web_engines.mjs): Chromium
# headless; Firefox headless with a sound server of its own, and WebKitGTK
# with a sound server and an X display as well (tests/web_display.sh). For
# each: whole shows by keys and by mouse, an offline reload and the loading
# faults; and three minutes of the final scene. Registered, like the page's
# other tests (web.cmake), when the configuration names the page; each skips,
# saying why, when its browser or driver is missing. The shows run alone, as
# the other whole shows in a browser do: the music's start on time wants a
# quiet machine. The soaks run beside other tests, and first.
if(INTRO_WEB_DIR)
  set(INTRO_SOAK_SECONDS 180 CACHE STRING "how long the page's final scene runs in each engine's soak test")
  foreach(engine chromium firefox webkit)
    set(wrapper)
    if(engine STREQUAL "firefox")
      set(wrapper ${CMAKE_CURRENT_LIST_DIR}/web_display.sh)
    elseif(engine STREQUAL "webkit")
      set(wrapper ${CMAKE_CURRENT_LIST_DIR}/web_display.sh --x)
    endif()
    foreach(mode shows soak)
      set(name web_engine_${engine}_${mode})
      set(argument ${mode})
      if(mode STREQUAL "soak")
        set(name web_engine_${engine}_final_scene)
        set(argument soak=${INTRO_SOAK_SECONDS})
      endif()
      add_test(NAME ${name}
        COMMAND ${wrapper} ${NODE_PROGRAM} ${CMAKE_CURRENT_LIST_DIR}/web_engines.mjs ${engine} ${argument}
          ${INTRO_WEB_DIR} ${INTRO_NODE_MODULES} $<TARGET_FILE:intro-capture> ${STAGE_DIR}
          $<TARGET_FILE:web_capture_frames> ${CMAKE_CURRENT_BINARY_DIR}/${name})
      if(mode STREQUAL "soak")
        set_tests_properties(${name} PROPERTIES COST 1000)
      else()
        set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
      endif()
      set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 480)
    endforeach()
  endforeach()
endif()
