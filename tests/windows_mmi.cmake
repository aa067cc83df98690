# MMI.exe of the Windows build under Wine (tests/windows_mmi.sh): its cases
# are a Windows program of their own, tests/mmi_windows_tests.cpp with the
# system seam hw/os_windows.cpp and no library, built here with mingw-w64's
# compiler when it is installed. Registered with the other Windows tests (tests/windows.cmake),
# in their shared Wine prefix and under their resource lock.
if(INTRO_WINDOWS_DIR)
  set(MMI_WINDOWS_TESTS ${CMAKE_CURRENT_BINARY_DIR}/mmi_windows_tests.exe)
  find_program(MINGW_CXX x86_64-w64-mingw32-g++-posix)
  if(MINGW_CXX)
    add_custom_command(OUTPUT ${MMI_WINDOWS_TESTS}
      COMMAND ${MINGW_CXX} -std=c++20 -O1 -Wall -Wextra -municode -static -I${CMAKE_SOURCE_DIR}
        ${CMAKE_CURRENT_LIST_DIR}/mmi_windows_tests.cpp ${CMAKE_SOURCE_DIR}/hw/os_windows.cpp
        -o ${MMI_WINDOWS_TESTS} -lwinmm -lshell32 -lole32 -luuid
      DEPENDS ${CMAKE_CURRENT_LIST_DIR}/mmi_windows_tests.cpp ${CMAKE_SOURCE_DIR}/hw/os_windows.cpp ${CMAKE_SOURCE_DIR}/hw/os.h
      COMMENT "Building mmi_windows_tests.exe")
    add_custom_target(mmi_windows_tests ALL DEPENDS ${MMI_WINDOWS_TESTS})
  endif()
  add_test(NAME windows_mmi
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_mmi.sh ${WINDOWS_PROGRAMS} ${MMI_WINDOWS_TESTS}
      ${STAGE_DIR} ${WINE_PREFIX})
  set_tests_properties(windows_mmi PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK wine)
endif()
