#!/usr/bin/env bash
# Builds libraries for another target (Windows, WebAssembly) from Debian's own
# source packages, of the very versions the Linux build links, so that every
# side runs the same library code.
#
#   tools/deblibs/deblibs.sh TARGET LIB [LIB ...]
#
# TARGET is a recipe family (windows, web); LIB a library (sdl2, libpng,
# libopenmpt). For each LIB:
#   1. the source package and version are those of the binary package the
#      Linux build uses (dpkg-query), e.g. libsdl2-dev -> libsdl2 2.26.5+dfsg-1;
#   2. a source list is derived from the system's own apt sources (the same
#      archives, Types: deb-src) and kept, with apt's state for it, in
#      build/deblibs/apt/; /etc/apt is never touched. `apt-get source
#      --download-only` fetches the package, checked by apt against the
#      archive's signed index, and `dpkg-source -x` unpacks it;
#   3. the recipe tools/deblibs/TARGET-LIB.sh builds it out of tree and installs
#      it into build/deblibs/TARGET/prefix. A recipe is run by bash, with
#      errexit, nounset and pipefail, with SRC (the
#      unpacked source), BUILD (its own empty build folder), PREFIX, JOBS and
#      DEBLIBS_DIR (this folder) set, and with the patches of
#      tools/deblibs/patches/TARGET-LIB/ (if any) already applied to SRC.
# A library is rebuilt only when its version, its recipe or its patches change,
# or when the prefix no longer holds it.
# Prints the prefix on standard output when all went well. Exit status: 0
# done, 1 a build failed, 2 bad arguments, 3 a source could not be downloaded.
set -euo pipefail
# A failure inside $(...) stops the script too.
shopt -s inherit_errexit

DEBLIBS_DIR=$(cd "$(dirname "$0")" && pwd)
ROOT=$(cd "$DEBLIBS_DIR/../.." && pwd)
WORK=${DEBLIBS_WORK:-$ROOT/build/deblibs}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}

usage() {
    echo "usage: $0 TARGET LIB [LIB ...]   (recipes: $(cd "$DEBLIBS_DIR" && ls ./*-*.sh 2>/dev/null | sed 's|^\./||; s|\.sh$||' | tr '\n' ' '))" >&2
    exit 2
}
[ $# -ge 2 ] || usage
TARGET=$1
shift

# The binary package whose source a library is built from.
binary_package_of() {
    case "$1" in
        sdl2) echo libsdl2-dev ;;
        libpng) echo libpng-dev ;;
        libopenmpt) echo libopenmpt-dev ;;
        *) echo "deblibs: no such library: $1" >&2; return 2 ;;
    esac
}

# The apt sources of this system, as deb-src entries, in a private folder.
# Both deb822 (.sources) and one-line (.list) files are read.
prepare_apt() {
    local apt=$WORK/apt
    mkdir -p "$apt/etc/apt/sources.list.d" "$apt/etc/apt/preferences.d" "$apt/state/lists/partial" \
        "$apt/cache/archives/partial"
    local list=$apt/etc/apt/sources.list.d/deb-src.sources
    local new=$list.new
    : >"$new"
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        # Each stanza whose Types has deb, with Types set to deb-src alone.
        awk 'BEGIN { RS=""; ORS="\n\n" }
             {
               n = split($0, lines, "\n"); has_deb = 0; out = ""
               for (i = 1; i <= n; i++) {
                 if (lines[i] ~ /^Types:/) {
                   if (lines[i] ~ /(^|[ \t:])deb([ \t]|$)/) has_deb = 1
                   lines[i] = "Types: deb-src"
                 }
                 if (lines[i] !~ /^#/) out = out lines[i] "\n"
               }
               if (has_deb && out !~ /Enabled: *no/) printf "%s\n", out
             }' "$file" >>"$new"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" >>"$new"
    done
    if ! grep -q 'deb-src' "$new"; then
        echo "deblibs: the system's apt sources name no archive to take source packages from" >&2
        return 1
    fi
    if ! cmp -s "$new" "$list" || [ ! -e "$apt/updated" ]; then
        mv "$new" "$list"
        apt-get "${APT_OPTIONS[@]}" update -qq >&2 || return 1
        touch "$apt/updated"
    else
        rm -f "$new"
    fi
}

APT_OPTIONS=(
    -o "Dir::Etc=$WORK/apt/etc/apt"
    -o "Dir::Etc::sourcelist=/dev/null"
    -o "Dir::Etc::sourceparts=$WORK/apt/etc/apt/sources.list.d"
    -o "Dir::Etc::preferencesparts=$WORK/apt/etc/apt/preferences.d"
    -o "Dir::State=$WORK/apt/state"
    -o "Dir::State::status=/var/lib/dpkg/status"
    -o "Dir::Cache=$WORK/apt/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=root"
)

# Downloads the source package SOURCE at VERSION into downloads/ (once) and
# prints the version it holds. When the archive no longer serves that exact
# revision (a security update whose files the mirror has dropped, say), the
# newest other Debian revision of the same upstream version UPSTREAM that it
# serves is taken instead, and the script says so.
fetch_source() {
    local source=$1 version=$2 upstream=$3 candidate
    if ls "$WORK/downloads/$source-$version"/*.dsc >/dev/null 2>&1; then
        echo "$version"
        return 0
    fi
    prepare_apt || return 3
    rm -f "$WORK/downloads/$source.log"
    local candidates=("$version")
    while read -r candidate; do
        [ "$candidate" = "$version" ] && continue
        local other=${candidate#*:}
        [ "${other%-*}" = "$upstream" ] && candidates+=("$candidate")
    done < <(apt-cache "${APT_OPTIONS[@]}" showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p' | sort -u -r -V)
    for candidate in "${candidates[@]}"; do
        local downloads=$WORK/downloads/$source-$candidate
        if ! ls "$downloads"/*.dsc >/dev/null 2>&1; then
            mkdir -p "$downloads"
            # apt's complaints are shown only if no candidate can be had.
            (cd "$downloads" && apt-get "${APT_OPTIONS[@]}" source --download-only -qq "$source=$candidate") \
                >>"$WORK/downloads/$source.log" 2>&1 || {
                rm -rf "$downloads"
                continue
            }
        fi
        [ "$candidate" = "$version" ] ||
            echo "deblibs: $source $version cannot be downloaded; using $candidate, of the same upstream version" >&2
        echo "$candidate"
        return 0
    done
    cat "$WORK/downloads/$source.log" >&2
    echo "deblibs: no source of $source $upstream can be downloaded" >&2
    return 3
}

# Unpacks the source package of LIB (once per version); prints its folder.
unpack_source() {
    local lib=$1 binary source version
    binary=$(binary_package_of "$lib")
    read -r source version < <(dpkg-query -W -f='${source:Package} ${source:Version}\n' "$binary" 2>/dev/null) || {
        echo "deblibs: $binary is not installed, so the version to build is unknown" >&2
        return 1
    }
    local upstream=${version#*:}
    upstream=${upstream%-*}
    version=$(fetch_source "$source" "$version" "$upstream") || return $?
    local dir=$WORK/src/$source-$version
    if [ ! -e "$dir/.unpacked" ]; then
        rm -rf "$dir"
        mkdir -p "$WORK/src"
        # apt has checked the files against the signed index already.
        dpkg-source --no-check -x "$WORK/downloads/$source-$version"/*.dsc "$dir" >&2
        touch "$dir/.unpacked"
    fi
    echo "$dir"
}

# A fingerprint of what a build depends on: the version, recipe and patches.
recipe_fingerprint() {
    local lib=$1 src=$2
    {
        echo "$src"
        cat "$DEBLIBS_DIR/$TARGET-$lib.sh"
        if [ -d "$DEBLIBS_DIR/patches/$TARGET-$lib" ]; then
            cat "$DEBLIBS_DIR/patches/$TARGET-$lib"/*
        fi
    } | sha256sum | cut -d' ' -f1
}

# Builds LIB from the unpacked SRC and records FINGERPRINT in its stamp.
build_library() {
    local lib=$1 src=$2 fingerprint=$3 patch
    # A pristine copy, so that patches apply to the source as Debian ships it.
    local patched=$WORK/$TARGET/src/$lib
    rm -rf "$patched"
    mkdir -p "$(dirname "$patched")"
    cp -a "$src" "$patched"
    if [ -d "$DEBLIBS_DIR/patches/$TARGET-$lib" ]; then
        for patch in "$DEBLIBS_DIR/patches/$TARGET-$lib"/*.patch; do
            patch -d "$patched" -p1 --quiet <"$patch"
        done
    fi
    BUILD=$WORK/$TARGET/build/$lib
    rm -rf "$BUILD"
    mkdir -p "$BUILD"
    # The recipe runs in a shell of its own: inside a subshell whose status
    # is tested here, bash would ignore errexit, so a failed compile or link
    # would go on to the recipe's end and be recorded as built.
    (
        SRC=$patched
        export SRC BUILD PREFIX JOBS DEBLIBS_DIR
        cd "$BUILD"
        exec bash -euo pipefail -O inherit_errexit "$DEBLIBS_DIR/$TARGET-$lib.sh"
    ) >"$WORK/$TARGET/$lib.log" 2>&1 || {
        echo "deblibs: building $lib for $TARGET failed; the log is $WORK/$TARGET/$lib.log:" >&2
        tail -n 30 "$WORK/$TARGET/$lib.log" >&2
        return 1
    }
    mkdir -p "$PREFIX/.deblibs"
    echo "$fingerprint" >"$PREFIX/.deblibs/$lib.built"
}

PREFIX=$WORK/$TARGET/prefix
mkdir -p "$PREFIX"
# The sources are fetched one library after another (they share apt's state),
# and under a lock: runs for two targets may overlap (./build.sh test builds
# the Windows libraries in the background while it fetches the page's), and
# share apt's state and the downloaded and unpacked sources. The lock is let
# go before any build starts, so that no build holds it.
libs=("$@")
sources=()
exec {fetch_lock}>"$WORK/fetch.lock"
flock "$fetch_lock"
for lib in "${libs[@]}"; do
    recipe=$DEBLIBS_DIR/$TARGET-$lib.sh
    [ -f "$recipe" ] || { echo "deblibs: no recipe $recipe" >&2; usage; }
    src=$(unpack_source "$lib") || exit $?
    sources+=("$src")
done
flock -u "$fetch_lock"
exec {fetch_lock}>&-
# The libraries of one run need none of each other, so those that must be
# built are built at the same time, each with JOBS jobs.
builds=()
for k in "${!libs[@]}"; do
    lib=${libs[k]}
    src=${sources[k]}
    # In the prefix, so that a prefix removed or made afresh is filled again.
    stamp=$PREFIX/.deblibs/$lib.built
    fingerprint=$(recipe_fingerprint "$lib" "$src")
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$fingerprint" ]; then
        continue
    fi
    echo "deblibs: building $(basename "$src") for $TARGET" >&2
    build_library "$lib" "$src" "$fingerprint" &
    builds+=($!)
done
failed=0
for build in "${builds[@]}"; do
    wait "$build" || failed=1
done
[ "$failed" = 0 ] || exit 1
echo "$PREFIX"
