# mmi_tests: the music player MMI, run as the show runs it, as a separate
# process; sound is checked through SDL's disk audio driver.
add_executable(mmi_tests ${CMAKE_CURRENT_LIST_DIR}/mmi_tests.cpp)
target_include_directories(mmi_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(mmi_tests PRIVATE GTest::gtest GTest::gtest_main)
target_compile_definitions(mmi_tests PRIVATE MMI_PROGRAM="$<TARGET_FILE:MMI>" INTRO_PROGRAM="$<TARGET_FILE:intro>")
add_dependencies(mmi_tests MMI intro)
gtest_discover_tests(mmi_tests DISCOVERY_TIMEOUT 60)

# The player's process is linked by MMI alone, not by the show's programs.
add_test(NAME player_process_only_in_mmi
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/player_symbols.sh $<TARGET_FILE:MMI>
    $<TARGET_FILE:intro> $<TARGET_FILE:intro-capture> $<TARGET_FILE:png2bmp>)
set_tests_properties(player_process_only_in_mmi PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
