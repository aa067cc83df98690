# Folders that make a writer fail, for the scripts that test what the
# programs leave on disk when a write fails. Sourced; bash.
#
#   private_mounts "$@"  first thing in a script: runs the script again, with
#                        SIGPIPE and SIGXFSZ at their defaults, in a
#                        mount namespace of its own (as root; else in a user
#                        namespace where the system allows one), so that the
#                        folders below are its own small file systems, seen
#                        by nothing else and gone with it. Where neither can
#                        be had, the script goes on without (fault_mode
#                        "limits").
#   fault_mode           "mounts" or "limits", once private_mounts has run
#   full_folder DIR      DIR, made, on a small file system of its own
#                        (mounts), or an ordinary folder (limits: run the
#                        writer under in_full to have its files cut short)
#   fill_up DIR [KIB]    fills DIR's file system to the last block, or to
#                        KIB kibibytes short of it (mounts; nothing with
#                        limits). Files may still be made, not grown
#   in_full COMMAND...   runs COMMAND as a writer into a full_folder: as it
#                        is (mounts), or under a 16 KiB file-size limit
#                        (limits), past which a program that ignores SIGXFSZ,
#                        as every one of ours does, sees a write fail as on a
#                        full disk
#   full_reason          the system's words for that failure
#   readonly_folder DIR  DIR, made, that cannot be written to: a read-only
#                        file system (mounts) or a folder without write
#                        permission (limits, as a user other than root);
#                        call readonly_seal DIR once its files are in place;
#                        1 where neither can be had (root without mounts)
#   readonly_reason      the system's words for that failure
#   release_folders DIR  unmounts the file systems above under DIR and opens
#                        sealed folders again, so that DIR can be removed
#   own_device PATH      a character device node of the test's own at PATH
#                        (the kind /dev/null is), as root only; 1 if it
#                        cannot be made
#   limit_memory PROGRAM a 2 GB address space for this shell and what it
#                        starts, where PROGRAM is not built with
#                        AddressSanitizer
#   fault_table          once private_mounts has run, for a table of rows:
#                        a scratch folder in $work, released and removed at
#                        the script's exit, $failures at 0, and fail MESSAGE,
#                        which says what went wrong in row $row and counts it

private_mounts() {
    # SIGPIPE and SIGXFSZ at their defaults, as users' shells leave them,
    # whatever started the script: a program that does not ignore them
    # itself is killed by them here too. SIGINT and SIGTERM too, which the
    # rows send (a harness that started the script in the background may
    # have left them ignored).
    if [ -z "${FAULT_SIGNALS:-}" ]; then
        FAULT_SIGNALS=default exec env --default-signal=PIPE,XFSZ,INT,TERM bash "$0" "$@"
    fi
    if [ -n "${FAULT_MODE:-}" ]; then
        fault_mode=$FAULT_MODE
        return
    fi
    # A namespace is only worth having where a small file system can be
    # mounted in it.
    local probe='d=$(mktemp -d) && mount -t tmpfs fault-probe "$d" && umount "$d"; r=$?; rmdir "$d"; exit $r'
    local user=()
    [ "$(id -u)" = 0 ] || user=(-r)
    if unshare "${user[@]}" -m --propagation private sh -c "$probe" 2>/dev/null; then
        FAULT_MODE=mounts exec unshare "${user[@]}" -m --propagation private bash "$0" "$@"
    fi
    fault_mode=limits
    export FAULT_MODE=limits
}

full_folder() {
    mkdir -p "$1"
    [ "$fault_mode" = mounts ] || return 0
    mount -t tmpfs -o size=256k,mode=0755 fault-full "$1"
}

fill_up() {
    [ "$fault_mode" = mounts ] || return 0
    dd if=/dev/zero of="$1/.filler" bs=4096 2>/dev/null
    [ "${2:-0}" = 0 ] || truncate -s "-${2}K" "$1/.filler"
}

in_full() {
    if [ "$fault_mode" = mounts ]; then
        "$@"
    else
        (ulimit -f 16; "$@")
    fi
}

full_reason() {
    if [ "$fault_mode" = mounts ]; then echo "No space left on device"; else echo "File too large"; fi
}

readonly_folder() {
    mkdir -p "$1"
    if [ "$fault_mode" != mounts ]; then
        [ "$(id -u)" != 0 ]   # a missing write permission does not stop root
        return
    fi
    mount -t tmpfs -o size=1m,mode=0755 fault-readonly "$1"
}

readonly_seal() {
    if [ "$fault_mode" = mounts ]; then
        mount --bind -o ro "$1" "$1"   # a read-only view (a remount is refused in a user namespace)
    else
        chmod 555 "$1"
    fi
}

readonly_reason() {
    if [ "$fault_mode" = mounts ]; then echo "Read-only file system"; else echo "Permission denied"; fi
}

release_folders() {
    local target
    if [ "$fault_mode" = mounts ]; then
        findmnt -rno TARGET | grep -F "$1/" | sort -r | while read -r target; do umount -l "$target"; done
    fi
    find "$1" -type d -exec chmod u+w {} + 2>/dev/null
}

own_device() {
    [ "$(id -u)" = 0 ] && mknod "$1" c 1 3 2>/dev/null
}

fault_table() {
    work=$(mktemp -d)
    # By the script's own shell only: bash runs this trap in a subshell too
    # when a signal ends it before its exec (a row's "(cd ... && exec ...) &"
    # stopped at once), and BASHPID may not yet tell it apart there; the
    # system's own word for the process does.
    trap 'read -r self _ </proc/self/stat; [ "$self" != "$$" ] || { release_folders "$work"; rm -rf "$work"; }' EXIT
    failures=0
    fail() {
        echo "FAIL ($row): $*"
        failures=$((failures + 1))
    }
    echo "file systems: $fault_mode"
}

# limit_memory PROGRAM: a limit on this shell's address space (2 GB), so
# that an input without end cannot take the machine's memory, unless
# PROGRAM is built with AddressSanitizer, whose shadow memory alone is
# larger (and which says so itself on running out).
limit_memory() {
    ldd "$1" 2>/dev/null | grep -q libasan || ulimit -v 2000000
}

# The entries of a folder but the filler, one a line, sorted.
entries() {
    (cd "$1" && ls -A | grep -vx '.filler' | sort)
}

# only DIR NAME...: DIR holds exactly those entries, the filler aside (no
# temporary, no partial file).
only() {
    local dir=$1
    shift
    local want
    want=$(printf '%s\n' "$@" | sort)
    [ "$(entries "$dir")" = "$want" ] || fail "$dir holds: $(entries "$dir" | tr '\n' ' ')"
}
