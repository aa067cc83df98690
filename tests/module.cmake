# module_tests: the composed saturne.MOD, checked byte by byte and played by
# two independent module libraries (libopenmpt and libxmp).
pkg_check_modules(XMP IMPORTED_TARGET libxmp)
if(NOT XMP_FOUND)
  add_skipped_test(module_tests_need_libxmp "libxmp-dev is not installed")   # ./build.sh test installs it
  return()
endif()
add_executable(module_tests ${CMAKE_CURRENT_LIST_DIR}/module_tests.cpp)
target_compile_definitions(module_tests PRIVATE ASSET_SONG="${CMAKE_SOURCE_DIR}/tools/assetgen/song/saturne.txt")
target_link_libraries(module_tests PRIVATE assetkit PkgConfig::OPENMPT PkgConfig::XMP GTest::gtest GTest::gtest_main)
gtest_discover_tests(module_tests DISCOVERY_TIMEOUT 60)
