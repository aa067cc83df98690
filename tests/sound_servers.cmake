# The music on the sound servers a desktop has (tests/sound_servers.sh):
# PulseAudio, PipeWire through its PulseAudio server and through SDL's own
# PipeWire driver, and ALSA with no server, each recorded and set against
# the capture's WAV of the same keys (tests/sound_recording.cpp); and the
# server that is absent, refuses the client, or dies during the show.
# Each skips, saying why, where its server cannot run.
add_executable(sound_recording ${CMAKE_CURRENT_LIST_DIR}/sound_recording.cpp)
foreach(row pulseaudio-show pulseaudio-mmi pipewire-pulse-show pipewire-pulse-mmi pipewire-show pipewire-mmi
        alsa-mmi pulseaudio-absent pulseaudio-refused pulseaudio-killed pipewire-killed)
  string(REGEX MATCH "^(.*)-([a-z]+)$" matched ${row})
  add_test(NAME sound_${row}
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/sound_servers.sh ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${STAGE_DIR}
      $<TARGET_FILE:sound_recording>)
  set_tests_properties(sound_${row} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endforeach()
