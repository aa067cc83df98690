# Writes the page's service worker, WEB_DIR/sw.js, from its template
# (TEMPLATE, web/sw.js): the list of every file in WEB_DIR, found in the
# folder itself so that a file added to the page or taken out of it needs
# no change here, and a version that is a hash over their names, their
# contents and the template. Run by the page's build after every other file
# of the folder is in place:
#
#   cmake -DWEB_DIR=DIR -DTEMPLATE=web/sw.js -P web/precache.cmake
#
# sw.js is rewritten only when it changes, so a build that changed nothing
# leaves the worker, and the viewers' caches, as they were.
if(NOT IS_DIRECTORY "${WEB_DIR}" OR NOT EXISTS "${TEMPLATE}")
  message(FATAL_ERROR "precache.cmake: WEB_DIR (the page's folder) and TEMPLATE (web/sw.js) are needed")
endif()

file(GLOB_RECURSE files RELATIVE ${WEB_DIR} LIST_DIRECTORIES false ${WEB_DIR}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
file(SHA256 ${TEMPLATE} digest)
set(manifest "${digest} sw.js\n")
set(names "")
foreach(name ${files})
  if(name MATCHES "(^|/)\\.")
    continue()   # hidden: not a file of the page
  endif()
  # The names go into the worker as they are, as URLs relative to it.
  if(NOT name MATCHES "^[A-Za-z0-9._/-]+$")
    message(FATAL_ERROR "precache.cmake: ${WEB_DIR}/${name}: a page's file is named with letters, digits and . _ - / only")
  endif()
  file(SHA256 ${WEB_DIR}/${name} digest)
  string(APPEND manifest "${digest} ${name}\n")
  string(APPEND names "\n  '${name}',")
endforeach()
string(SHA256 digest "${manifest}")
string(SUBSTRING ${digest} 0 16 VERSION)
set(FILES "${names}\n")
configure_file(${TEMPLATE} ${WEB_DIR}/sw.js @ONLY)
