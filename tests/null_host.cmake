# The null host: the show library on a host with no device.
add_executable(null_host_tests ${CMAKE_CURRENT_LIST_DIR}/null_host_tests.cpp)
target_link_libraries(null_host_tests PRIVATE null_host GTest::gtest GTest::gtest_main)
gtest_discover_tests(null_host_tests DISCOVERY_TIMEOUT 60)
