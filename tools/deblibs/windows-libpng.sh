# libpng for 64-bit Windows (mingw-w64), a static library against the zlib of
# Debian's libz-mingw-w64-dev, linked into the programs that write PNGs.
# Run by deblibs.sh (bash -euo pipefail) with SRC, BUILD, PREFIX, JOBS and DEBLIBS_DIR set.
cmake -S "$SRC" -B "$BUILD" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$DEBLIBS_DIR/../../cmake/mingw-w64.cmake" \
    -DINTRO_WINDOWS_PREFIX="$PREFIX" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a
cmake --build "$BUILD" --parallel "$JOBS"
cmake --install "$BUILD"
# Its licence, for the Windows zip.
install -D -m 644 "$SRC/LICENSE" "$PREFIX/share/licenses/libpng.txt"
