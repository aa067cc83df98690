# MMI.exe of the Windows build under Wine (tests/windows_mmi.sh): its cases
# are a Windows program of their own, tests/mmi_windows_tests.cpp with the
# system seam hw/os_windows.cpp and no library, built here with mingw-w64's
# compiler when it is installed. Registered with the other Windows tests (tests/windows.cmake),
# in their shared Wine prefix and under their resource lock.
if(INTRO_WINDOWS_DIR)
  add_windows_test_program(mmi_windows_tests MMI_WINDOWS_TESTS
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mmi_windows_tests.cpp ${CMAKE_SOURCE_DIR}/hw/os_windows.cpp
    OPTIONS -O1 -Wall -Wextra -municode)
  add_test(NAME windows_mmi
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/windows_mmi.sh ${WINDOWS_PROGRAMS} ${MMI_WINDOWS_TESTS}
      ${STAGE_DIR} ${WINE_PREFIX})
  set_tests_properties(windows_mmi PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180 RESOURCE_LOCK wine)
endif()
