#!/usr/bin/env bash
# One command for everything:
#   ./build.sh run [SHOW-ARG ...]   install what is missing, build the programs,
#                                   the data files and the icons, run the show
#   ./build.sh test [-R PATTERN]    install what is missing, build everything, run
#                                   every test (with -R only those whose name matches
#                                   the regular expression PATTERN, as ctest -R takes it)
#   ./build.sh build                install what is missing and build
#   ./build.sh web [PORT]           install what is missing, build the show as a web page
#                                   in build/web/ and serve it on http://127.0.0.1:PORT/ (8000)
#   ./build.sh windows              install what is missing, build, cross-build the four
#                                   programs for 64-bit Windows in build/windows/ and
#                                   write build/windows/saturne-win64.zip
#   ./build.sh deb                  install what is missing, build the Debian package and
#                                   its source package into build/deb/ (debian/)
# The build goes to build/ (and build-sanitize/ for the sanitizer run of the tests);
# the programs and data files are staged in build/stage/.
set -euo pipefail
cd "$(dirname "$0")"

# FFmpeg's development files for intro-capture's video output (its libraries
# are loaded only when a video is asked for); the ffmpeg program reads the
# videos back in the tests.
# What the show's programs need (./build.sh run), and what the rest of the
# build adds: the tests' and benchmarks' libraries and the video's.
# XCB's Present (with its RandR) gives the window's exact fullscreen the
# display's modes and vertical blanks.
show_packages=(cmake ninja-build make g++ pkg-config libsdl2-dev libx11-dev libxcb-present-dev libopenmpt-dev libpng-dev zlib1g-dev)
build_packages=("${show_packages[@]}" libgtest-dev libbenchmark-dev libavformat-dev libavcodec-dev libavutil-dev)
test_packages=(xvfb xdotool x11-utils imagemagick libxmp-dev clang libclang-rt-dev desktop-file-utils scdoc ffmpeg)
# The Debian package: what builds it besides the build packages
# (debian/control's Build-Depends are those and scdoc), and what its tests
# lint, validate and install it with.
deb_packages=(debhelper dpkg-dev scdoc)
deb_test_packages=(lintian appstream man-db mmdebstrap)
web_packages=(emscripten dpkg-dev patch)
# The page's three engines: Chromium, Firefox ESR, and WebKitGTK's MiniBrowser
# (in libwebkit2gtk-4.1-0, which the driver brings) with its WebDriver; a
# sound server whose null sink lets their sound run without a sound card.
browser_packages=(chromium firefox-esr webkit2gtk-driver pulseaudio)
# The sound servers the music is recorded from (tests/sound_servers.sh):
# PulseAudio, and PipeWire with WirePlumber and its PulseAudio server, on a
# session bus of their own; parec, pactl and pacat to record and ask them.
sound_packages=(pulseaudio pulseaudio-utils pipewire pipewire-bin pipewire-pulse wireplumber dbus-bin)
# The desktops the window is tried on besides a bare X server
# (tests/window_desktops.sh): a window manager on Xvfb (openbox), and a
# Wayland compositor (sway, headless) with its clients for pictures (grim)
# and keys (wtype), and jq to read sway's answers.
desktop_packages=(openbox sway grim wtype jq)
# The Windows build: mingw-w64's POSIX-thread compilers, its zlib, and what
# unpacks Debian's source packages of the libraries (tools/deblibs/); Wine
# for its tests.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev dpkg-dev patch)
wine_packages=(wine wine64)
# Exact fullscreen's tests (tests/exact_fullscreen.sh): Xorg with its dummy
# driver as a display with 70 Hz modes, and xrandr to read the mode shown.
xorg_packages=(xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)

missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
    done
}

# install_packages WHAT PACKAGE...: installs those of the packages that are
# missing, first saying for what, which, and how much room they take.
install_packages() {
    local what=$1 missing
    shift
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    local run_as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            run_as_root=(sudo)
        else
            echo "These Debian packages are missing and I cannot install them (not root, no sudo):" >&2
            echo "  $missing" >&2
            echo "Install them as root (apt-get install ...) and run this again." >&2
            exit 1
        fi
    fi
    "${run_as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
    # apt's own summary of the room they take, from a run that answers no.
    local room
    # shellcheck disable=SC2086
    room=$("${run_as_root[@]}" apt-get -q -o DPkg::Lock::Timeout=600 -o APT::Get::Assume-No=true install \
        ${APT_INSTALL_OPTIONS:-} $missing 2>/dev/null |
        sed -n 's/^After this operation, \(.*\) of additional disk space will be used\./\1/p')
    # shellcheck disable=SC2086
    echo "Installing for $what:" $missing "(${room:-an unknown amount} on disk, with what they need)"
    # shellcheck disable=SC2086
    "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq ${APT_INSTALL_OPTIONS:-} $missing
}

# The same, but a failure only says so and returns 1.
try_install_packages() {
    ( install_packages "$@" ) || {
        echo "Could not install: $(missing_packages "${@:2}" | tr '\n' ' ')" >&2
        return 1
    }
}

# The npm packages of the page's tests (web/package.json, pinned by
# web/package-lock.json), installed in build/npm/ unless the lock is unchanged.
install_npm_packages() {
    if ! command -v npm >/dev/null 2>&1; then
        try_install_packages "the page's tests" npm || return 1
    fi
    mkdir -p build/npm
    if [ -d build/npm/node_modules ] && cmp -s web/package-lock.json build/npm/installed.lock; then
        return 0
    fi
    rm -rf build/npm/node_modules build/npm/installed.lock
    cp web/package.json web/package-lock.json build/npm/
    (cd build/npm && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) || return 1
    cp web/package-lock.json build/npm/installed.lock
}

# The page in build/web/, from the show's sources (emscripten), libopenmpt
# built for it from Debian's source package (tools/deblibs/) and the data
# files of build/stage/. Debian's emscripten runs on the system's node, which
# looks for Debian's node modules only when told where they are.
build_web() {
    if [ -z "${NODE_PATH:-}" ] && [ -d /usr/share/nodejs ]; then export NODE_PATH=/usr/share/nodejs; fi
    local libopenmpt
    libopenmpt=$(tools/deblibs/deblibs.sh web libopenmpt) || return 1
    emcmake cmake -S web -B build/web-build -G Ninja -DWEB_DIR="$PWD/build/web" \
        -DSTAGE_DIR="$PWD/build/stage" -DLIBOPENMPT_WEB="$libopenmpt/web" >/dev/null
    cmake --build build/web-build --parallel
}

# The Windows libraries (tools/deblibs/), rebuilt only when their version,
# recipe or patches changed: started in the background, for they need
# nothing of the Linux build, and waited for by build_windows.
start_windows_libraries() {
    JOBS=${JOBS:-$jobs} tools/deblibs/deblibs.sh windows sdl2 libpng libopenmpt >/dev/null &
    windows_libraries=$!
}

# The Windows programs and their zip in build/windows/, once the libraries
# are built and the Linux build (build/) holds the data files and the icon,
# which they take from there. The programs are optimised as the Linux
# build's are, so that both run the same code; the zip's copies are stripped
# of their debugging information.
build_windows() {
    local status=0
    wait "$windows_libraries" || status=$?
    if [ "$status" != 0 ]; then
        echo "The Windows libraries could not be built." >&2
        return "$status"
    fi
    cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINTRO_LINUX_BUILD="$PWD/build" >/dev/null
    cmake --build build/windows --parallel
}

configure() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# The whole build, tests and benchmarks with it (./build.sh run leaves them out).
configure_and_build() {
    configure "$1" -DINTRO_TESTS=ON -DINTRO_BENCHMARKS=ON "${@:2}"
    cmake --build "$1" --parallel
}

# The programs a user runs and the data files, and nothing else: the show,
# the music player it calls, the capture and png2bmp, and the desktop icons,
# so that `cmake --install build` works after it. The tests and benchmarks,
# most of the build, come under ./build.sh test (or build).
build_show() {
    configure build -DINTRO_TESTS=OFF -DINTRO_BENCHMARKS=OFF
    cmake --build build --parallel --target intro MMI intro-capture png2bmp assets icons
}

# A build from nothing with CMake's default generator (Make), as a builder
# who does not choose Ninja makes it, with a job per core: a target that takes another
# target's files without depending on that target builds with Ninja's order
# by chance and fails here. The programs, the data files and the pictures
# drawn from them; the tests and benchmarks are left out to save the time.
check_make_build() {
    local dir=build/make-check status=0
    rm -rf "$dir"
    cmake -S . -B "$dir" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DINTRO_TESTS=OFF -DINTRO_BENCHMARKS=OFF >"$dir.log" 2>&1 &&
        cmake --build "$dir" -j"$jobs" >>"$dir.log" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        tail -n 40 "$dir.log" >&2
        echo "== a build from nothing with Make failed (the whole log: $dir.log) ==" >&2
        return "$status"
    fi
    rm -rf "$dir" "$dir.log"
}

usage() {
    echo "usage: ./build.sh [run [SHOW-ARG ...] | test [-R PATTERN] | build | web [PORT] | windows | deb]" >&2
    exit 2
}

jobs=$(nproc 2>/dev/null || echo 2)
command=${1:-run}
[ $# -gt 0 ] && shift
case "$command" in
    run)
        install_packages "the show" "${show_packages[@]}"
        build_show
        cd build/stage
        exec ./intro "$@"
        ;;
    build)
        install_packages "the build" "${build_packages[@]}"
        configure_and_build build
        ;;
    web)
        port=${1:-8000}
        install_packages "the page" "${build_packages[@]}" "${web_packages[@]}"
        configure_and_build build
        build_web
        exec node web/serve.mjs build/web "$port"
        ;;
    windows)
        install_packages "the Windows build" "${build_packages[@]}" "${windows_packages[@]}"
        try_install_packages "trying the Windows programs" "${wine_packages[@]}" || echo "Without Wine the Windows programs cannot be tried here." >&2
        start_windows_libraries
        # Of the Linux build, what the Windows one takes: the data files and
        # the icon.
        configure build
        cmake --build build --parallel --target assets icon_ico
        build_windows
        echo "build/windows/saturne-win64.zip"
        ;;
    deb)
        install_packages "the Debian package" "${build_packages[@]}" "${deb_packages[@]}"
        tools/deb/build-package.sh build/deb "$jobs"
        ;;
    test)
        # The tests to run, as ctest selects them: both runs take the same.
        ctest_selection=()
        if [ $# -gt 0 ]; then
            if [ $# != 2 ] || [ "$1" != -R ]; then usage; fi
            ctest_selection=(-R "$2")
        fi
        install_packages "the build and its tests" "${build_packages[@]}" "${test_packages[@]}"
        # The Debian package's tests: skipped, saying why, where its tools
        # cannot be had.
        try_install_packages "the Debian package's tests" "${deb_packages[@]}" "${deb_test_packages[@]}" ||
            echo "== the Debian package's tests are skipped where their tools are missing ==" >&2
        # The music on sound servers: skipped, saying why, where they cannot
        # be had. Only what they need to run: their recommendations would
        # bring desktop services along.
        APT_INSTALL_OPTIONS=--no-install-recommends try_install_packages "the sound servers' tests" "${sound_packages[@]}" ||
            echo "== the sound servers' tests are skipped where their servers are missing ==" >&2
        # The window under a window manager and on Wayland: skipped, saying
        # why, where those cannot be had. Only what they need to run: their
        # recommendations would bring a whole desktop along.
        APT_INSTALL_OPTIONS=--no-install-recommends try_install_packages "the window's tests on other desktops" "${desktop_packages[@]}" ||
            echo "== the window's tests under a window manager and on Wayland are skipped where those are missing ==" >&2
        # Exact fullscreen on Xorg's dummy driver: skipped, saying why, where
        # Xorg cannot be had. Only the server and its dummy driver: the
        # recommendations would bring input drivers and fonts along.
        APT_INSTALL_OPTIONS=--no-install-recommends try_install_packages "exact fullscreen's tests" "${xorg_packages[@]}" ||
            echo "== exact fullscreen's tests are skipped where Xorg or its dummy driver is missing ==" >&2
        # The Windows programs and their tests under Wine: skipped, saying
        # why, where mingw-w64, Wine or the libraries' Debian sources cannot
        # be had. The libraries build meanwhile.
        windows_build=no
        windows_options=(-DINTRO_WINDOWS_DIR=)
        if try_install_packages "the Windows build and its tests under Wine" "${windows_packages[@]}" "${wine_packages[@]}"; then
            windows_build=yes
            windows_options=(-DINTRO_WINDOWS_DIR="$PWD/build/windows")
            start_windows_libraries
        else
            echo "== the Windows programs are not built and their tests are skipped: mingw-w64 or Wine cannot be had ==" >&2
        fi
        # The page and its browser tests: skipped, saying why, where emscripten,
        # Chromium or the npm packages cannot be had.
        web_page=no
        if try_install_packages "the page" "${web_packages[@]}" && install_npm_packages; then
            web_page=yes
            web_options=(-DINTRO_WEB_DIR="$PWD/build/web" -DINTRO_NODE_MODULES="$PWD/build/npm/node_modules")
            # Only what the browsers need to run: their recommendations would
            # bring printing, mDNS and desktop services along.
            APT_INSTALL_OPTIONS=--no-install-recommends try_install_packages "the page's tests in three browsers" "${browser_packages[@]}" || true
        else
            echo "== the web page is not built and its tests are skipped: emscripten or the npm packages cannot be had ==" >&2
            web_options=(-DINTRO_WEB_DIR=)
        fi
        configure_and_build build "${web_options[@]}" "${windows_options[@]}"
        if [ "$web_page" = yes ]; then build_web; fi
        if [ "$windows_build" = yes ]; then
            status=0
            build_windows || status=$?
            if [ "$status" = 3 ]; then
                echo "== the Windows programs are not built and their tests are skipped: the libraries' Debian sources cannot be downloaded ==" >&2
                cmake -S . -B build -DINTRO_WINDOWS_DIR= >/dev/null
            elif [ "$status" != 0 ]; then
                exit "$status"
            fi
        fi
        echo "== a build from nothing with Make =="
        check_make_build
        ctest --test-dir build --output-on-failure --parallel "$jobs" "${ctest_selection[@]}"
        echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
        configure_and_build build-sanitize -DINTRO_SANITIZE=ON -DINTRO_BENCHMARKS=OFF
        ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs" "${ctest_selection[@]}"
        ;;
    *)
        usage
        ;;
esac
