# libopenmpt for the page, with emscripten (em++): the library's own sources
# (Makefile.am's libopenmpt_la_SOURCES, compiled directly: Debian's tarball is
# the autotools one), only what playing a four-channel module needs, optimised
# for size, linked into a factory script and its WebAssembly as a file of its
# own:
#   PREFIX/web/libopenmpt.js     createLibopenmpt({wasmBinary}) -> Promise of the module
#   PREFIX/web/libopenmpt.wasm
#   PREFIX/web/LICENSE.txt       libopenmpt's licence
# Run by deblibs.sh (bash -euo pipefail) with SRC, BUILD, PREFIX and JOBS set; needs em++ on PATH.
#
# The script runs inside an AudioWorklet, which has no fetch, performance or
# crypto: MPT_BUILD_AUDIOWORKLETPROCESSOR keeps libopenmpt off the clock and
# the random device, and the page hands the .wasm bytes in (wasmBinary), so the
# script needs no environment beyond plain JavaScript (ENVIRONMENT=shell).
# -fwasm-exceptions: a module that cannot be read makes the create call return
# 0, as on the desktop, instead of throwing through JavaScript.
command -v em++ >/dev/null || { echo "em++ is missing (Debian package emscripten)"; exit 1; }

# The .cpp files of the library's sources, as Makefile.am lists them.
sources=$(awk '
    /^MPT_FILES_[A-Z_]* *\+?=/ || /^libopenmpt_la_SOURCES *\+?=/ {
        name = $1; file = $3
        if (name ~ /^(MPT_FILES_(SRC_MPT|SRC_OPENMPT|COMMON|SOUNDBASE|SOUNDLIB|SOUNDDSP)|libopenmpt_la_SOURCES)$/ && file ~ /\.cpp$/)
            print file
    }' "$SRC/Makefile.am")
[ -n "$sources" ] || { echo "no sources found in $SRC/Makefile.am"; exit 1; }

# The source file names the library keeps for its messages are given from the
# source's top (-ffile-prefix-map), so that the build is the same in any folder.
flags=(-std=c++17 -Os -fwasm-exceptions -fno-strict-aliasing -ffile-prefix-map="$SRC"=libopenmpt
       -DLIBOPENMPT_BUILD -DMPT_BUILD_AUDIOWORKLETPROCESSOR
       -DLIBOPENMPT_ONLY_MOD -DNO_PLUGINS -DLIBOPENMPT_EXPORT_ONLY_LISTED
       -I"$SRC" -I"$SRC/src" -I"$SRC/common" -I"$SRC/build/svn_version")
mkdir -p objects
export SRC
printf '%s\n' $sources | xargs -P "$JOBS" -I{} sh -c '
    out=objects/$(echo "{}" | tr / _).o
    em++ "$@" -c "$SRC/{}" -o "$out" || exit 255' em++ "${flags[@]}"

exports=_malloc,_free,_openmpt_module_create_from_memory2,_openmpt_module_destroy
exports=$exports,_openmpt_module_set_repeat_count,_openmpt_module_set_render_param
exports=$exports,_openmpt_module_read_float_stereo,_openmpt_module_get_duration_seconds
mkdir -p "$PREFIX/web"
em++ -Os -fwasm-exceptions objects/*.o -o "$PREFIX/web/libopenmpt.js" \
    -sMODULARIZE=1 -sEXPORT_NAME=createLibopenmpt -sENVIRONMENT=shell \
    -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=4194304 -sTOTAL_STACK=262144 \
    -sEXPORTED_FUNCTIONS="[$exports]" \
    -sINCOMING_MODULE_JS_API=[wasmBinary,print,printErr] -sTEXTDECODER=0 \
    -sMALLOC=emmalloc
cp "$SRC/LICENSE" "$PREFIX/web/LICENSE.txt"
