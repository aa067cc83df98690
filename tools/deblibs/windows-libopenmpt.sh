# libopenmpt for 64-bit Windows (mingw-w64): libopenmpt-0.dll, which MMI.exe
# links and intro-capture.exe loads when a capture asks for sound. Only the
# library itself: no optional decoders (mpg123, ogg, vorbis, zlib), no player,
# no examples, no debugging information (the DLL is shipped).
#
# The compiler's runtime (libgcc, libstdc++, winpthreads) is linked into the
# DLL, so that it needs nothing but Windows' own DLLs, like the programs.
# libtool links a C++ library with -nostdlib and names the runtime's
# libraries itself (its postdeps, found by configure), so those names are
# changed in the generated libtool script to the static archives. And libtool
# compiles a DLL's objects with DLL_EXPORT defined, which makes winpthreads'
# header declare its functions imported from its DLL; IN_WINPTHREAD makes it
# declare them plainly, to be taken from the static archive.
# Sourced by deblibs.sh with SRC, BUILD, PREFIX, JOBS and DEBLIBS_DIR set.
"$SRC/configure" --host=x86_64-w64-mingw32 --prefix="$PREFIX" \
    CC="x86_64-w64-mingw32-gcc-posix" CXX="x86_64-w64-mingw32-g++-posix" \
    CPPFLAGS="-DIN_WINPTHREAD" CFLAGS="-O2" CXXFLAGS="-O2" \
    --enable-shared --disable-static \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-portaudio --without-portaudiocpp --without-pulseaudio --without-sndfile --without-flac
sed -i -e '/^postdeps=/ { s/-lstdc++/-l:libstdc++.a/g; s/-lgcc_s/-lgcc_eh/g; s/-lpthread/-l:libwinpthread.a/g }' libtool
make -j"$JOBS"
make install
# Its licence, for the Windows zip.
install -D -m 644 "$SRC/LICENSE" "$PREFIX/share/licenses/libopenmpt.txt"
