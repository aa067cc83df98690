#!/bin/bash
# The Debian package as a user gets it, in a clean Debian 12 system:
#
#   deb_chroot.sh PACKAGE_DIR STAGE_DIR E2E_COMPARE CACHE_DIR
#
# A minimal chroot made by mmdebstrap from this machine's own apt sources
# (kept as a tarball in CACHE_DIR for the next run) takes the package with
# apt-get install ./saturne_VERSION_ARCH.deb and no recommendations, so
# that what the package's Depends pull in must be enough. Then, as an
# unprivileged user on a private virtual X display of this machine:
#   - the desktop entry's command shows the menu as the build's intro-capture
#     draws it, and F12 writes the very bytes of the build's first frame;
#   - the installed capture, run from the user's home folder on a key script
#     through the whole show, finds the installed data files and writes the
#     same pictures, frames.tsv, commands.txt and WAV as the build's capture
#     in the stage folder, where it was told to; it names itself
#     saturne-capture in --help and --version.
# apt-get purge then leaves no file of the package, and no file at all that
# was not there before the install.
# Needs root (a chroot and its mounts, in a private mount namespace of its
# own), mmdebstrap, Xvfb, xdotool and ImageMagick's import; exit 77
# (skipped) without them, on a system that is not Debian 12, or when the
# archive cannot be reached.
set -u
packages=$1
stage=$2
compare=$3
cache_dir=$4

skip() { echo "SKIPPED: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "a chroot needs root"
# shellcheck disable=SC1091
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ "$codename" = bookworm ] || skip "the apt sources here are not Debian 12's (this is '${codename:-unknown}')"

# The mounts below vanish with this namespace, however the script ends.
if [ -z "${DEB_CHROOT_NAMESPACE:-}" ]; then
    command -v unshare >/dev/null || skip "unshare is not installed"
    DEB_CHROOT_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

. "$(dirname "$0")/../tools/xsession.sh"
run_name=deb-chroot
# The desktop's own setting, not the environment's, names the pictures folder.
unset XDG_PICTURES_DIR XDG_CONFIG_HOME
need_tools mmdebstrap Xvfb xdotool import

deb=$(ls "$packages"/saturne_*_"$(dpkg --print-architecture)".deb 2>/dev/null | head -n1)
[ -n "$deb" ] || skip "no package in $packages (the deb_package test builds it)"

# The machine's own apt sources for this release: every source file apt
# reads that names it.
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && grep -v '^[[:space:]]*#' "$file" | grep -qw "$codename" && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || skip "no apt source of this machine names $codename"
tarball=$cache_dir/$codename-apt.tar
if [ ! -s "$tarball" ]; then
    mkdir -p "$cache_dir"
    echo "Making a clean $codename system with mmdebstrap (kept as $tarball)"
    mmdebstrap --quiet --variant=apt --format=tar "$codename" "$tarball.new" "${sources[@]}" >"$cache_dir/mmdebstrap.log" 2>&1 ||
        { tail -n 20 "$cache_dir/mmdebstrap.log"; rm -f "$tarball.new"; skip "mmdebstrap could not make the system (is the archive reachable?)"; }
    mv "$tarball.new" "$tarball"
fi

# Every mount is let go of (lazily, even while busy) before the work folder
# is removed, so that removing it never reaches into /dev or back into it.
unmount_all() {
    local mount
    for mount in "$root/tmp/.X11-unix" "$root$work" "$root/dev" "$root/proc"; do
        mountpoint -q "$mount" 2>/dev/null && umount -R -l "$mount"
    done
}
new_work
root=$work/root
trap 'unmount_all; cleanup' EXIT
chmod 755 "$work"
mkdir "$root"
tar -C "$root" -xf "$tarball" || fail "cannot unpack $tarball"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null

# Every path of the system, apt's and dpkg's own records and logs aside.
list_system() {
    (cd "$root" && find . -xdev \( -path ./proc -o -path ./sys -o -path ./dev -o -path ./tmp -o -path ./run \
        -o -path ./var/cache -o -path ./var/lib/apt -o -path ./var/lib/dpkg -o -path ./var/log \) -prune -o -print) |
        LC_ALL=C sort
}
list_system >"$work/before.list"

mount -t proc proc "$root/proc" || fail "cannot mount /proc in the chroot"
mount --rbind /dev "$root/dev" || fail "cannot mount /dev in the chroot"
# The work folder at the same path inside: the run's files, its private
# XDG_RUNTIME_DIR and the package are then named alike on both sides.
mkdir -p "$root$work"
mount --bind "$work" "$root$work" || fail "cannot mount the work folder in the chroot"
in_root() { chroot "$root" env DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8 "$@"; }

cp "$deb" "$work/"
deb_name=$(basename "$deb")
in_root dpkg-query -W -f '${Package}\n' | sort >"$work/packages-before.list"
in_root apt-get update -qq >"$work/apt-update.log" 2>&1 ||
    { cat "$work/apt-update.log"; skip "apt-get update failed in the chroot (is the archive reachable?)"; }
in_root sh -c "cd '$work' && apt-get install -y --no-install-recommends './$deb_name'" >"$work/apt-install.log" 2>&1 ||
    fail "apt-get install ./$deb_name failed"
in_root dpkg-query -W -f '${Package}\n' | sort >"$work/packages-after.list"
pulled=$(comm -13 "$work/packages-before.list" "$work/packages-after.list" | grep -vx saturne | wc -l)
echo "apt-get install ./$deb_name: the package and $pulled others its Depends pull in"
in_root dpkg -L saturne >"$work/package-files.list" || fail "dpkg does not list the package's files"

# The show as a user: nobody, with a home and a start folder of its own, and the private XDG_RUNTIME_DIR the music player keeps its
# record in.
user=65534:65534
# Its pictures folder is where the desktop's user-dirs.dirs says.
mkdir -p "$work/home/.config" "$work/home/Bilder" "$work/elsewhere"
echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$work/home/.config/user-dirs.dirs"
chown -R "$user" "$work/home" "$work/elsewhere" "$xdg"
user_env=(HOME="$work/home" LC_ALL=C.UTF-8)
as_user() {
    local dir=$1
    shift
    chroot --userspec="$user" "$root" env --chdir="$dir" "${user_env[@]}" "$@"
}

# What the build's programs write, to compare with.
(cd "$stage" && ./intro-capture --frames 1 --out "$work/tree-menu" -- x >/dev/null) || fail "the build's intro-capture failed"

# The command as a desktop runs it: the Exec value, without field codes.
entry=$root/usr/share/applications/saturne.desktop
[ -f "$entry" ] || fail "the package has no desktop entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
eval "set -- $exec_line"
[ -x "$root$1" ] || fail "the entry's command $1 is not installed"

start_display || fail "Xvfb did not start"
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" || fail "cannot share the X socket with the chroot"
run_entry() {
    run_in / entry chroot --userspec="$user" "$root" env --chdir="$work/elsewhere" "${user_env[@]}" "$@"
}
start_show "$work/entry.err" run_entry "$@" || fail "the installed show opened no window"
wait_until 30 window_shows menu "$work/tree-menu/000001.png" || fail "the installed show's menu is not the build's"
find_player || fail "the installed show's music player is not playing"

shot=
shot_written() {
    shot=$(sed -n 's/^[^:]*: screenshot written to //p' "$work/entry.err" | head -n1)
    [ -n "$shot" ] && [ -f "$shot" ]
}
press F12
wait_until 5 shot_written || fail "F12 wrote no screenshot"
[ "$(dirname "$shot")" = "$work/home/Bilder" ] || fail "F12 wrote $shot, not into the pictures folder user-dirs.dirs names"
cmp "$shot" "$work/tree-menu/000001.png" || fail "the installed show's screenshot is not the build's first frame"
echo "F12 in the installed show: $shot, byte for byte the build's first frame"

kill -TERM "$intro_pid"
end_show 5 || fail "the installed show did not end within 5 s of SIGTERM"
[ "$show_status" -eq 143 ] || fail "the installed show ended with status $show_status after SIGTERM"
wait_until 5 gone "$player" || fail "the installed show's music player still plays"
umount "$root/tmp/.X11-unix"

# The whole show on a key script the build's tests use nowhere else: English,
# Up tapped in the title (no effect), Up held in the first model, Esc.
printf '0 0x50\n2 0xD0\n4 0x1C\n150 0x48\n151 0xC8\n700 0x48\n760 0xC8\n1300 0x01\n' >"$work/keys.txt"
# Run from the user's home folder, as its manual page shows: it finds the
# installed data files, and writes where the names given say from there.
as_user "$work/home" /usr/games/saturne-capture --keys "$work/keys.txt" --out installed \
    --wav installed.wav >"$work/installed-capture.out" 2>"$work/installed-capture.err" ||
    fail "the installed capture failed: $(cat "$work/installed-capture.err")"
(cd "$stage" && ./intro-capture --keys "$work/keys.txt" --out "$work/tree" --wav "$work/tree.wav" \
    >"$work/tree-capture.out" 2>"$work/tree-capture.err") || fail "the build's capture failed"
cmp "$work/installed-capture.out" "$work/tree-capture.out" || fail "the captures' standard outputs differ"
diff -r "$work/home/installed" "$work/tree" >"$work/capture-diff.log" || fail "the installed capture's files differ from the build's"
cmp "$work/home/installed.wav" "$work/tree.wav" || fail "the installed capture's sound differs from the build's"
# It names itself by the name it was called by.
as_user "$work/home" /usr/games/saturne-capture --version >"$work/version.out" 2>&1 || fail "saturne-capture --version failed"
[ "$(cat "$work/version.out")" = "saturne-capture $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ] ||
    fail "saturne-capture --version says: $(cat "$work/version.out")"
as_user "$work/home" /usr/games/saturne-capture --help >"$work/help.out" 2>&1 || fail "saturne-capture --help failed"
[ "$(head -c 23 "$work/help.out")" = "usage: saturne-capture " ] || fail "saturne-capture --help says: $(head -n1 "$work/help.out")"
frames=$(($(wc -l <"$work/tree/frames.tsv") - 1))
echo "the installed capture on its key script: $frames pictures, frames.tsv, commands.txt and the WAV as the build's"

in_root apt-get purge -y --autoremove saturne >"$work/apt-purge.log" 2>&1 || fail "apt-get purge failed"
left=()
while IFS= read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || continue
    [ -d "$root$path" ] && [ ! -L "$root$path" ] && continue   # folders the system shares
    left+=("$path")
done <"$work/package-files.list"
[ ${#left[@]} -eq 0 ] || fail "apt-get purge left the package's files: ${left[*]}"
unmount_all
list_system >"$work/after.list"
comm -3 "$work/before.list" "$work/after.list" >"$work/purge-diff.log"
[ ! -s "$work/purge-diff.log" ] || fail "after apt-get purge the system differs from the clean one: $(head -n 20 "$work/purge-diff.log")"
echo "apt-get purge --autoremove: no file of the package and no other left"
echo "PASS: installed, run and purged in a clean $codename system"
