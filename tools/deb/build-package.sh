#!/bin/bash
# build-package.sh OUT_DIR [JOBS]
#
# Builds the Debian package with Debian's own tools, from this source tree
# as it stands (tracked files and new ones git does not ignore, or, outside
# a git checkout, everything but the build folders): a clean copy in
# OUT_DIR/src/saturne-VERSION, then dpkg-buildpackage there (debian/rules:
# dh over the CMake build), unsigned. The source package (.dsc and its
# tarball), the binary packages, .buildinfo and .changes end up in OUT_DIR;
# the copy and the build's log (OUT_DIR/build.log) stay for a look.
set -euo pipefail
out=$1
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
name=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Source)
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/src"
copy=$out/src/$name-$version
mkdir -p "$copy"

if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard) |
        (cd "$source_dir" && while IFS= read -r -d '' file; do
            [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"
        done) |
        (cd "$source_dir" && tar --null -T - -cf -) | tar -C "$copy" -xf -
else
    tar -C "$source_dir" --exclude='./build' --exclude='./build-*' --exclude='./.git' -cf - . |
        tar -C "$copy" -xf -
fi

rm -f "$out"/"${name}"_* "$out"/"${name}"-dbgsym_*
echo "Building ${name}_${version} in $copy (log: $out/build.log)"
if ! (cd "$copy" && dpkg-buildpackage --build=full -us -uc -j"$jobs") >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "dpkg-buildpackage failed: the whole log is $out/build.log" >&2
    exit 1
fi
mv "$out/src/${name}"_* "$out"/
for file in "$out/src/${name}"-dbgsym_*; do [ -e "$file" ] && mv "$file" "$out"/; done
ls "$out"/"${name}"_"${version}"_*.deb
