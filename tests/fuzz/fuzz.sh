#!/usr/bin/env bash
# Builds and runs the fuzz targets of tests/fuzz for CTest.
#   fuzz.sh build SOURCE_DIR BUILD_DIR
#       configures tests/fuzz with clang++ in BUILD_DIR and builds every target
#   fuzz.sh run BUILD_DIR TARGET SECONDS SEED...
#       fuzzes BUILD_DIR/fuzz_TARGET for SECONDS, starting from the SEED files
#       and folders (every seed, committed regressions included, is run first;
#       a folder is named with a trailing slash and may be missing)
# Exit status 77 (CTest's skip) when clang++ or its libFuzzer runtime is
# missing; 1 when an input breaks a target (the input is kept and named).
set -uo pipefail

skip() {
    echo "SKIPPED: $*"
    exit 77
}

find_clang() {
    local candidate
    for candidate in "${CLANGXX:-}" clang++ clang++-14; do
        [ -n "$candidate" ] && command -v "$candidate" >/dev/null 2>&1 && { command -v "$candidate"; return 0; }
    done
    return 1
}

# clang++ with a libFuzzer runtime that links, or a skip naming what is missing.
require_fuzzer() {
    clangxx=$(find_clang) || skip "clang++ is not installed (Debian: apt-get install clang libclang-rt-dev)"
    local probe
    probe=$(mktemp -d) || exit 1
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/probe.cpp"
    if ! "$clangxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" >"$probe/log" 2>&1; then
        cat "$probe/log"
        rm -rf "$probe"
        skip "$clangxx cannot link a libFuzzer program: its runtime is missing (Debian: apt-get install libclang-rt-dev)"
    fi
    rm -rf "$probe"
}

command=${1:-}
case "$command" in
    build)
        [ $# -eq 3 ] || { echo "usage: fuzz.sh build SOURCE_DIR BUILD_DIR" >&2; exit 2; }
        require_fuzzer
        source_dir=$2 build_dir=$3
        generator=()
        command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
        if [ ! -f "$build_dir/CMakeCache.txt" ]; then
            cmake -S "$source_dir/tests/fuzz" -B "$build_dir" "${generator[@]}" \
                -DCMAKE_CXX_COMPILER="$clangxx" -DINTRO_SOURCE_DIR="$source_dir" || exit 1
        fi
        cmake --build "$build_dir" || exit 1
        ;;
    run)
        [ $# -ge 4 ] || { echo "usage: fuzz.sh run BUILD_DIR TARGET SECONDS SEED..." >&2; exit 2; }
        require_fuzzer
        build_dir=$2 target=$3 seconds=$4
        shift 4
        program=$build_dir/fuzz_$target
        [ -x "$program" ] || { echo "$program is not built (the fuzz_build test builds it)" >&2; exit 1; }
        corpus=$build_dir/corpus/$target          # what the fuzzer found, kept between runs
        seeds=$build_dir/seeds/$target            # this run's seeds, gathered in one folder
        artifacts=$build_dir/artifacts/$target/
        rm -rf "$seeds"
        mkdir -p "$corpus" "$seeds" "$artifacts"
        for seed in "$@"; do
            if [ -d "$seed" ]; then
                find "$seed" -maxdepth 1 -type f ! -name '.*' -exec cp {} "$seeds/" \;
            elif [ -f "$seed" ]; then
                cp "$seed" "$seeds/"
            elif [[ $seed != */ ]]; then
                echo "note: seed $seed is missing, fuzzing without it"
            fi
        done
        "$program" -max_total_time="$seconds" -timeout=10 -error_exitcode=1 -timeout_exitcode=1 \
            -print_final_stats=1 -artifact_prefix="$artifacts" "$corpus" "$seeds"
        status=$?
        if [ $status -ne 0 ]; then
            echo "fuzz_$target failed; the input that broke it is in $artifacts" >&2
            echo "add it to tests/fuzz/regressions/$target/ once fixed" >&2
            exit 1
        fi
        ;;
    *)
        echo "usage: fuzz.sh build SOURCE_DIR BUILD_DIR | run BUILD_DIR TARGET SECONDS SEED..." >&2
        exit 2
        ;;
esac
