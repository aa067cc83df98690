# --help and --version of every program: printed on standard output, status 0,
# and nothing else done (the show opens no window, the player starts none).
add_test(NAME program_help_version
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/program_info.sh ${PROJECT_VERSION}
    $<TARGET_FILE:intro> $<TARGET_FILE:intro-capture> $<TARGET_FILE:MMI>
    $<TARGET_FILE:png2bmp> $<TARGET_FILE:assetgen>)
