# SDL2 for 64-bit Windows (mingw-w64): SDL2.dll (one copy for intro.exe and
# MMI.exe: a smaller zip than SDL linked into both), its import library and
# SDL2main, with its pkg-config file for the programs' build.
# Run by deblibs.sh (bash -euo pipefail) with SRC, BUILD, PREFIX, JOBS and DEBLIBS_DIR set.
cmake -S "$SRC" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$DEBLIBS_DIR/../../cmake/mingw-w64.cmake" \
    -DINTRO_WINDOWS_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
cmake --build "$BUILD" --parallel "$JOBS"
cmake --install "$BUILD"
# Its licence, for the Windows zip.
install -D -m 644 "$SRC/LICENSE.txt" "$PREFIX/share/licenses/SDL2.txt"
