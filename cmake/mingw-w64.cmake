# Cross-building for 64-bit Windows on Debian with mingw-w64:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The POSIX thread model's compilers, since the default one lacks std::mutex
# and std::thread. Libraries are looked for in mingw-w64's own root (zlib) and
# in the prefix our Windows libraries are installed into (SDL2, libpng,
# libopenmpt: tools/deblibs/deblibs.sh windows ...), never on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)

if(NOT INTRO_WINDOWS_PREFIX)
  get_filename_component(INTRO_WINDOWS_PREFIX ${CMAKE_CURRENT_LIST_DIR}/../build/deblibs/windows/prefix ABSOLUTE)
endif()
set(INTRO_WINDOWS_PREFIX ${INTRO_WINDOWS_PREFIX} CACHE PATH "Where the Windows libraries are installed")
set(CMAKE_FIND_ROOT_PATH ${INTRO_WINDOWS_PREFIX} /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files only, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${INTRO_WINDOWS_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
