# Run by `cmake --install`: writes the desktop entry for the prefix given to
# the install and installs it into share/applications. The program's path is
# quoted as the desktop entry format asks when it holds a reserved character.
set(program "${CMAKE_INSTALL_PREFIX}/${SATURNE_SHOW_COMMAND}")
string(REPLACE "%" "%%" program "${program}")
if(program MATCHES "[] \t\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
# The value itself is a string of the format, in which a backslash is doubled.
string(REPLACE "\\" "\\\\" INTRO_PROGRAM "${program}")
configure_file("${SATURNE_DESKTOP_IN}" "${SATURNE_DESKTOP_OUT}" @ONLY)
file(INSTALL "${SATURNE_DESKTOP_OUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${SATURNE_DATADIR}/applications")
