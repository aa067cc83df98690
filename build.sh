#!/usr/bin/env bash
# One command for everything:
#   ./build.sh run [SHOW-ARG ...]   install what is missing, build, run the show
#   ./build.sh test                 install what is missing, build, run every test
#   ./build.sh build                install what is missing and build
# The build goes to build/ (and build-sanitize/ for the sanitizer run of the tests);
# the programs and data files are staged in build/stage/.
set -euo pipefail
cd "$(dirname "$0")"

build_packages=(cmake ninja-build g++ pkg-config libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev
                libgtest-dev libbenchmark-dev)
test_packages=(xvfb xdotool x11-utils imagemagick libxmp-dev clang libclang-rt-dev)

missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
    done
}

install_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    # shellcheck disable=SC2086
    echo "Installing: " $missing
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
    "${run_as_root[@]}" apt-get update -qq
    # shellcheck disable=SC2086
    "${run_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$dir" --parallel
}

jobs=$(nproc 2>/dev/null || echo 2)
command=${1:-run}
[ $# -gt 0 ] && shift
case "$command" in
    run)
        install_packages "${build_packages[@]}"
        configure_and_build build
        cd build/stage
        exec ./intro "$@"
        ;;
    build)
        install_packages "${build_packages[@]}"
        configure_and_build build
        ;;
    test)
        install_packages "${build_packages[@]}" "${test_packages[@]}"
        configure_and_build build
        ctest --test-dir build --output-on-failure --parallel "$jobs"
        echo "== the same tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
        configure_and_build build-sanitize -DINTRO_SANITIZE=ON -DINTRO_BENCHMARKS=OFF
        ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"
        ;;
    *)
        echo "usage: ./build.sh [run [SHOW-ARG ...] | test | build]" >&2
        exit 2
        ;;
esac
