# The AppStream metainfo (saturne.metainfo.xml.in) and the three screenshots
# it names: the menu, the second model and the final scene as intro-capture
# draws them from the generated data files, each show pixel a 5x6 block
# (1600x1200, the screen's 4:3), written to build/screenshots/. Software
# centres take screenshots from the web, so the metainfo names them under
# INTRO_SITE_ADDRESS, where they are to be published.
set(INTRO_SITE_ADDRESS "https://example.org/saturne/" CACHE STRING
  "The show's home page, ending in /; the metainfo names its screenshots in screenshots/ there")
set(METAINFO_ID org.example.saturne)
set(SCREENSHOT_WIDTH 1600)
set(SCREENSHOT_HEIGHT 1200)
set(METAINFO_FILE ${CMAKE_CURRENT_BINARY_DIR}/${METAINFO_ID}.metainfo.xml)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/saturne.metainfo.xml.in ${METAINFO_FILE} @ONLY)

set(SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots CACHE INTERNAL "Where the metainfo's screenshots are written")
# English chosen (Down, Enter); the final scene's keys also cut the models
# short with Up, which a held key does to both.
set(screenshot_keys "0 0x50\n3 0xD0\n6 0x1C\n")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/screenshot-keys.txt "${screenshot_keys}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/screenshot-final-keys.txt "${screenshot_keys}320 0x48\n")
list(TRANSFORM SHOW_DATA_NAMES PREPEND ${STAGE_DIR}/ OUTPUT_VARIABLE screenshot_data)
set(screenshots)
foreach(shot "menu;3;screenshot-keys.txt" "model;1100;screenshot-keys.txt" "final;800;screenshot-final-keys.txt")
  list(GET shot 0 name)
  list(GET shot 1 frame)
  list(GET shot 2 keys)
  string(LENGTH ${frame} digits)
  math(EXPR zeros "6 - ${digits}")
  string(REPEAT 0 ${zeros} padding)
  set(capture ${CMAKE_CURRENT_BINARY_DIR}/screenshot-${name})
  add_custom_command(
    OUTPUT ${SCREENSHOT_DIR}/${name}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SCREENSHOT_DIR}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${capture}
    COMMAND intro-capture --keys ${CMAKE_CURRENT_BINARY_DIR}/${keys} --from ${frame} --frames ${frame}
      --threads 1 --out ${capture} -- x
    COMMAND sharepreview ${capture}/${padding}${frame}.png ${SCREENSHOT_WIDTH} ${SCREENSHOT_HEIGHT} ${SCREENSHOT_DIR}/${name}.png
    WORKING_DIRECTORY ${STAGE_DIR}
    DEPENDS intro-capture sharepreview ${screenshot_data} ${CMAKE_CURRENT_BINARY_DIR}/${keys}
    COMMENT "Drawing the ${name} screenshot as the show draws it"
    VERBATIM)
  list(APPEND screenshots ${SCREENSHOT_DIR}/${name}.png)
endforeach()
add_custom_target(screenshots ALL DEPENDS ${screenshots})
add_dependencies(screenshots assets)
