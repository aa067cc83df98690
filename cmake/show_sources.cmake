# What every build of the show library shares, the main build's and the fuzz
# targets' alike: its sources below SHOW_ROOT and the flags its arithmetic
# depends on.
#
# The show's arithmetic is IEEE double with rounding to nearest: no
# contraction into fused multiply-adds, no excess precision.
set(SHOW_COMPILE_OPTIONS -ffp-contract=off)
file(GLOB SHOW_SOURCES CONFIGURE_DEPENDS
  ${SHOW_ROOT}/show/*.cpp ${SHOW_ROOT}/assets/*.cpp
  ${SHOW_ROOT}/scenes/*.cpp ${SHOW_ROOT}/data/*.cpp)
list(APPEND SHOW_SOURCES ${SHOW_ROOT}/hw/testa.cpp ${SHOW_ROOT}/hw/data_file.cpp)

# What the show's file checks and data folder need of the operating system
# comes through its seam (hw/os.h), one source per system: every build of the
# show adds SHOW_OS_SOURCE beside SHOW_SOURCES.
# The Windows source needs these system libraries, wherever it is linked: the
# Windows build's programs and the Windows test programs built beside the
# Linux build (tests/CMakeLists.txt).
set(OS_WINDOWS_LIBRARIES winmm shell32 ole32 uuid)
if(WIN32)
  set(SHOW_OS_SOURCE ${SHOW_ROOT}/hw/os_windows.cpp)
else()
  set(SHOW_OS_SOURCE ${SHOW_ROOT}/hw/os_posix.cpp)
endif()
