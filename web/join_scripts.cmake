# Writes one script, OUT, from its parts (PARTS, a ;-list, in order). Run by
# the page's build, twice:
#
# With FUNCTION set, the parts are the sections of one function's body, and
# OUT is that function, strict and run at once: each section sees what the
# others declare, and none of it is left in the global scope. The page's own
# script (web/page/) is written so:
#
#   cmake -DOUT=page_sections.js "-DPARTS=page/intro.js;page/clock.js;..." -DFUNCTION=ON -P web/join_scripts.cmake
#
# With COUNTED (a ;-list of files of the page's folder), the number of bytes
# the page counts while it loads is written between the first part and the
# rest: the sum of the sizes of COUNTED, which the page reads as
# window.pageBytes, so that its progress can say "of how many" even when the
# server sends them compressed. The page's one script, page.js, is written
# so, once those files are in place:
#
#   cmake -DOUT=page.js "-DPARTS=controls.js;show.js;page_sections.js;offline.js" "-DCOUNTED=show.wasm;..." -P web/join_scripts.cmake
if(NOT OUT OR NOT PARTS)
  message(FATAL_ERROR "join_scripts.cmake: OUT and PARTS are needed")
endif()
set(text "")
if(FUNCTION)
  string(APPEND text "(() => {\n'use strict';\n\n")
endif()
set(first TRUE)
foreach(part ${PARTS})
  file(READ ${part} content)
  string(APPEND text "${content}")
  if(first AND DEFINED COUNTED)
    set(bytes 0)
    foreach(file ${COUNTED})
      file(SIZE ${file} size)
      math(EXPR bytes "${bytes} + ${size}")
    endforeach()
    string(APPEND text "window.pageBytes = ${bytes};   // what page.js counts while loading, from the build\n")
  endif()
  set(first FALSE)
endforeach()
if(FUNCTION)
  string(APPEND text "})();\n")
endif()
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})
