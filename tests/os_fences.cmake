# The POSIX sources built for a system they were not written for stop with an
# #error naming each function to write (tests/os_fences.sh).
add_test(NAME os_sources_name_what_a_new_system_needs
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/os_fences.sh ${CMAKE_CXX_COMPILER} ${CMAKE_SOURCE_DIR} ${GENERATED_DIR})
set_tests_properties(os_sources_name_what_a_new_system_needs PROPERTIES TIMEOUT 120)
