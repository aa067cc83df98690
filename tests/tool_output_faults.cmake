# What png2bmp and the asset generator leave on disk when a write fails
# (tests/tool_output_faults.sh): full and read-only file systems of the
# test's own, a FIFO, a device node, a folder. Run by root, the table runs a
# second time as a plain user (nobody), whose faults differ: no device node
# of its own, read-only folders by permission where no namespace is allowed.
set(TOOL_OUTPUT_FAULTS_ARGS ${CMAKE_CURRENT_LIST_DIR}/tool_output_faults.sh $<TARGET_FILE:png2bmp>
  $<TARGET_FILE:assetgen> ${CMAKE_SOURCE_DIR}/tools/assetgen/texts ${CMAKE_SOURCE_DIR}/tools/assetgen/song/saturne.txt
  ${STAGE_DIR})
add_test(NAME tool_output_faults COMMAND bash ${TOOL_OUTPUT_FAULTS_ARGS})
add_test(NAME tool_output_faults_as_user COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/as_plain_user.sh bash ${TOOL_OUTPUT_FAULTS_ARGS})
set_tests_properties(tool_output_faults tool_output_faults_as_user PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
