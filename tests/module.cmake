# module_tests: the composed saturne.MOD, checked byte by byte and played by
# two independent module libraries (libopenmpt and libxmp).
pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
add_executable(module_tests ${CMAKE_CURRENT_LIST_DIR}/module_tests.cpp ${CMAKE_SOURCE_DIR}/tools/assetgen/module.cpp)
target_include_directories(module_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(module_tests PRIVATE PkgConfig::OPENMPT PkgConfig::XMP GTest::gtest GTest::gtest_main)
gtest_discover_tests(module_tests DISCOVERY_TIMEOUT 60)
