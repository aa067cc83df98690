# The generated data files and png2bmp, checked from intro_tests
# (tests/test_assets.cpp): the generator's library, the programs it runs,
# and ImageMagick's convert as an independent reader of the pictures (the
# Debian package imagemagick; those checks are skipped without it).
# The distribution's own copy first, whatever else PATH holds.
find_program(IMAGEMAGICK_CONVERT convert PATHS /usr/bin NO_DEFAULT_PATH)
find_program(IMAGEMAGICK_CONVERT convert)
target_link_libraries(intro_tests PRIVATE assetkit)
target_compile_definitions(intro_tests PRIVATE
  ASSETGEN="$<TARGET_FILE:assetgen>"
  PNG2BMP="$<TARGET_FILE:png2bmp>"
  ASSET_TEXT_DIR="${CMAKE_SOURCE_DIR}/tools/assetgen/texts"
  ASSET_SONG="${CMAKE_SOURCE_DIR}/tools/assetgen/song/saturne.txt"
  IMAGEMAGICK_CONVERT="$<IF:$<BOOL:${IMAGEMAGICK_CONVERT}>,${IMAGEMAGICK_CONVERT},>")
add_dependencies(intro_tests assets png2bmp)
