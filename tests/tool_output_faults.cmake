# What png2bmp and the asset generator leave on disk when a write fails
# (tests/tool_output_faults.sh): full and read-only file systems of the
# test's own, a FIFO, a device node, a folder.
add_test(NAME tool_output_faults
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tool_output_faults.sh $<TARGET_FILE:png2bmp> $<TARGET_FILE:assetgen>
    ${CMAKE_SOURCE_DIR}/tools/assetgen/texts ${CMAKE_SOURCE_DIR}/tools/assetgen/song/saturne.txt ${STAGE_DIR})
set_tests_properties(tool_output_faults PROPERTIES TIMEOUT 180)
