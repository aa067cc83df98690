# cmake -DPACKAGE_DIR=... -DPACKAGE_ZIP=... -DSTRIP=... -DPROGRAMS=... -DDLLS=...
#       -DDATA_FILES=... -DTEXTS="SOURCE;NAME;SOURCE;NAME..." -P package.cmake
# Fills PACKAGE_DIR afresh (programs and DLLs stripped of their symbols, data
# files as they are, texts with Windows line ends) and zips it, the folder
# itself at the zip's root. The read-me, the one text with letters beyond
# ASCII, starts with UTF-8's byte order mark, by which Notepad before
# Windows 10's 2019 update tells UTF-8 from the local code page.
file(REMOVE_RECURSE ${PACKAGE_DIR})
file(MAKE_DIRECTORY ${PACKAGE_DIR}/licences)
foreach(file ${PROGRAMS} ${DLLS})
  get_filename_component(name ${file} NAME)
  execute_process(COMMAND ${STRIP} --strip-unneeded -o ${PACKAGE_DIR}/${name} ${file}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${file}")
  endif()
endforeach()
file(COPY ${DATA_FILES} DESTINATION ${PACKAGE_DIR})
list(LENGTH TEXTS n)
set(k 0)
while(k LESS n)
  list(GET TEXTS ${k} source)
  math(EXPR k "${k} + 1")
  list(GET TEXTS ${k} name)
  math(EXPR k "${k} + 1")
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  if(name STREQUAL "LISEZMOI-README.txt")
    string(ASCII 239 187 191 byte_order_mark)
    string(PREPEND text "${byte_order_mark}")
  endif()
  file(WRITE ${PACKAGE_DIR}/${name} "${text}")
endwhile()
get_filename_component(parent ${PACKAGE_DIR} DIRECTORY)
get_filename_component(folder ${PACKAGE_DIR} NAME)
file(REMOVE ${PACKAGE_ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${PACKAGE_ZIP} --format=zip ${folder}
  WORKING_DIRECTORY ${parent} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${PACKAGE_ZIP}")
endif()
