# libopenmpt for 64-bit Windows (mingw-w64): libopenmpt-0.dll, which MMI.exe
# links and intro-capture.exe loads when a capture asks for sound. Only the
# library itself: no optional decoders (mpg123, ogg, vorbis, zlib), no player,
# no examples, no debugging information (the DLL is shipped). It uses the
# compiler's runtime DLLs, which the zip carries for the programs too.
# Run by deblibs.sh (bash -euo pipefail) with SRC, BUILD, PREFIX, JOBS and DEBLIBS_DIR set.
"$SRC/configure" --host=x86_64-w64-mingw32 --prefix="$PREFIX" \
    CC="x86_64-w64-mingw32-gcc-posix" CXX="x86_64-w64-mingw32-g++-posix" \
    CFLAGS="-O2" CXXFLAGS="-O2" \
    --enable-shared --disable-static \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac
make -j"$JOBS"
make install
# Its licence, for the Windows zip.
install -D -m 644 "$SRC/LICENSE" "$PREFIX/share/licenses/libopenmpt.txt"
