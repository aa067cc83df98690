#!/bin/bash
# The Debian package's own checks, one per call:
#
#   deb_check.sh build PACKAGE_DIR
#   deb_check.sh lint PACKAGE_DIR
#   deb_check.sh metadata PACKAGE_DIR PROJECT_VERSION
#
# build: builds the source and binary packages into PACKAGE_DIR
#   (tools/deb/build-package.sh), after removing the last ones, so that the
#   other checks never look at a stale package.
# lint: lintian --pedantic on the source package and the binary packages
#   (through the .changes file): no error and no warning; the informational,
#   pedantic and experimental tags that stay are printed.
# metadata: in the binary package, the desktop entry passes
#   desktop-file-validate and the AppStream metainfo passes appstreamcli
#   validate --pedantic without a single remark (offline: its screenshots
#   and home page are on the web); every manual page renders with man -l and
#   groff's warnings on (-ww) without a word on standard error; and the
#   version is one: debian/changelog's, the package's, the metainfo's latest
#   release and the build's PROJECT_VERSION.
# Exit 77 (skipped) where the tools are not installed or, for lint and
# metadata, where no package was built.
set -u
check=$1
packages=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)

# need_tools, from the shared shell functions.
. "$source_dir/tools/xsession.sh"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL (deb-$check): $*"; exit 1; }
the_deb() {
    deb=$(ls "$packages"/saturne_*_"$(dpkg --print-architecture)".deb 2>/dev/null | head -n1)
    [ -n "$deb" ] || skip "no package in $packages (the deb_package test builds it)"
}

case "$check" in
build)
    rm -f "$packages"/saturne_* "$packages"/saturne-dbgsym_*
    need_tools dpkg-buildpackage dpkg-parsechangelog dh scdoc
    "$source_dir/tools/deb/build-package.sh" "$packages" 4 || fail "the package could not be built"
    the_deb
    # Debian's build flags (fortify, hardening) warn of what ours may not.
    if grep -E ': warning: ' "$packages/build.log"; then fail "the package's build gives compiler warnings"; fi
    echo "PASS: $(basename "$deb"), $(stat -c %s "$deb") bytes, no compiler warning"
    ;;
lint)
    need_tools lintian
    the_deb
    changes=$(ls "$packages"/saturne_*.changes | head -n1)
    lintian --pedantic --display-info --display-experimental --tag-display-limit 0 --fail-on none \
        "$changes" >"$packages/lintian.log" 2>&1 || fail "lintian did not run: $(cat "$packages/lintian.log")"
    grep -v '^running with root privileges' "$packages/lintian.log"
    grep -q '^[EW]: ' "$packages/lintian.log" && fail "lintian finds errors or warnings"
    echo "PASS: lintian --pedantic: no error, no warning"
    ;;
metadata)
    need_tools desktop-file-validate appstreamcli man
    the_deb
    version=$3
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    dpkg-deb -x "$deb" "$work/root" || fail "cannot unpack $deb"

    desktop-file-validate "$work/root/usr/share/applications/saturne.desktop" >"$work/desktop.log" 2>&1
    [ $? -eq 0 ] && [ ! -s "$work/desktop.log" ] || fail "desktop-file-validate: $(cat "$work/desktop.log")"

    metainfo=$(ls "$work"/root/usr/share/metainfo/*.metainfo.xml 2>/dev/null)
    [ "$(echo "$metainfo" | grep -c .)" -eq 1 ] || fail "the package holds no single metainfo file: $metainfo"
    appstreamcli validate --pedantic --explain --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
        fail "appstreamcli validate: $(cat "$work/appstream.log")"
    # Success is one line; any remark, even a pedantic one, adds lines.
    [ "$(grep -c . "$work/appstream.log")" -eq 1 ] || fail "appstreamcli validate remarks: $(cat "$work/appstream.log")"

    pages=("$work"/root/usr/share/man/man*/*)
    [ ${#pages[@]} -ge 4 ] || fail "the package holds ${#pages[@]} manual pages, not one per program"
    for page in "${pages[@]}"; do
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/page.err" ||
            fail "man -l $(basename "$page") failed: $(cat "$work/page.err")"
        [ ! -s "$work/page.err" ] || fail "man -l $(basename "$page") warns: $(cat "$work/page.err")"
        grep -q '^EXIT STATUS' "$work/page.txt" || fail "$(basename "$page") has no EXIT STATUS section"
    done
    for command in saturne saturne-capture saturne-mmi saturne-png2bmp; do
        ls "$work"/root/usr/share/man/man*/"$command".[16].gz >/dev/null 2>&1 || fail "no manual page for $command"
    done

    changelog=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
    package=$(dpkg-deb -f "$deb" Version)
    release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)
    [ "$changelog" = "$version" ] && [ "$package" = "$version" ] && [ "$release" = "$version" ] ||
        fail "versions differ: build $version, debian/changelog $changelog, package $package, metainfo $release"
    echo "PASS: desktop entry, metainfo and ${#pages[@]} manual pages valid; version $version throughout"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
