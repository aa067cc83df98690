# Writes the page's one script, OUT, from its parts (PARTS, a ;-list, in
# order) and, between the first part and the rest, the number of bytes the
# page counts while it loads: the sum of the sizes of COUNTED (a ;-list of
# files of the page's folder), which the page reads as window.pageBytes, so
# that its progress can say "of how many" even when the server sends them
# compressed. Run by the page's build once those files are in place:
#
#   cmake -DOUT=page.js "-DPARTS=controls.js;page.js" "-DCOUNTED=show.wasm;..." -P web/join_scripts.cmake
if(NOT OUT OR NOT PARTS)
  message(FATAL_ERROR "join_scripts.cmake: OUT and PARTS are needed")
endif()
set(bytes 0)
foreach(file ${COUNTED})
  file(SIZE ${file} size)
  math(EXPR bytes "${bytes} + ${size}")
endforeach()
set(text "")
set(first TRUE)
foreach(part ${PARTS})
  file(READ ${part} content)
  string(APPEND text "${content}")
  if(first)
    string(APPEND text "window.pageBytes = ${bytes};   // what page.js counts while loading, from the build\n")
    set(first FALSE)
  endif()
endforeach()
file(WRITE ${OUT}.new "${text}")
file(RENAME ${OUT}.new ${OUT})
