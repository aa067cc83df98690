# What the programs write under faults (tests/output_faults.sh): a full and a
# read-only file system, a FIFO, a device node, a folder in a file's place,
# an earlier file a failed write must keep, a second run into one folder, a
# double interrupt; as root and as a plain user. Skipped without the staged
# programs and data files.
add_test(NAME output_faults COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/output_faults.sh ${STAGE_DIR})
set_tests_properties(output_faults PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1500)
