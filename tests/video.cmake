# video_tests: the capture's video output, its files read back by the ffmpeg
# and ffprobe programs (./build.sh test installs them; without them the
# tests that read files skip and say so).
if(NOT LIBAV_FOUND)
  add_skipped_test(video_tests_need_ffmpeg "FFmpeg development files are not installed")
  return()
endif()
add_executable(video_tests ${CMAKE_CURRENT_LIST_DIR}/video_tests.cpp)
target_link_libraries(video_tests PRIVATE capture_video test_png_reader GTest::gtest GTest::gtest_main)
gtest_discover_tests(video_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
target_compile_definitions(video_tests PRIVATE INTRO_CAPTURE="$<TARGET_FILE:intro-capture>" STAGE_DIR="${STAGE_DIR}")
add_dependencies(video_tests intro-capture)
add_test(NAME video_faults
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/video_faults.sh $<TARGET_FILE:intro-capture> ${STAGE_DIR})
set_tests_properties(video_faults PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
