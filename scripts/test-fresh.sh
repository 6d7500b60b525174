#!/bin/bash
# Runs the README's `make test` on a fresh, minimal Debian machine: a
# debootstrap minbase root with only git, make and ca-certificates, into
# which the committed HEAD of this clone is cloned. Then builds the Debian
# package there and installs it with apt, as a user would.
#
#   scripts/test-fresh.sh bookworm|trixie [--base-only]
#
# The minbase root is kept as a tarball (FRESH_CACHE, default
# ~/.cache/drvarden-fresh) so that a second run starts in seconds. The root
# itself lives under FRESH_WORK (default /var/tmp/drvarden-fresh, outside the
# source tree, so that nothing walking the tree enters its mounts) and is
# removed, with every mount inside it, whatever happens. Needs root (debootstrap, chroot,
# mount); uses sudo otherwise.
set -euo pipefail
# The whole script is read before any of it runs, so that an edit made while
# it runs (it takes a while) cannot change what it does halfway.
{

DIST=${1:-}
case "$DIST" in
bookworm | trixie) ;;
*)
    echo "usage: $0 bookworm|trixie [--base-only]" >&2
    exit 2
    ;;
esac
BASE_ONLY=${2:-}

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=FRESH_CACHE,FRESH_WORK,FRESH_MIRROR,FRESH_COMMAND,FRESH_AFTER,CI,DRVARDEN_WERROR "$0" "$@"
fi

HERE=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${FRESH_CACHE:-$HOME/.cache/drvarden-fresh}
WORK=${FRESH_WORK:-/var/tmp/drvarden-fresh}
MIRROR=${FRESH_MIRROR:-http://deb.debian.org/debian}
TARBALL=$CACHE/$DIST-minbase.tar
ROOT=$WORK/$DIST-root
LOG=$WORK/$DIST.log

command -v debootstrap >/dev/null || {
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
}

# A command that fetches from the network, tried up to four times.
retry() {
    local n
    for n in 1 2 3 4; do
        "$@" && return 0
        echo "== attempt $n of 4 failed: $*" >&2
        sleep $((n * 5))
    done
    return 1
}

mkdir -p "$CACHE" "$WORK"

if [ ! -s "$TARBALL" ]; then
    echo "== making the $DIST minbase root (kept as $TARBALL)"
    staging=$(mktemp -d "$WORK/$DIST-debootstrap.XXXXXX")
    make_base() {
        rm -rf "$staging" && mkdir -p "$staging" &&
            debootstrap --variant=minbase --include=git,make,ca-certificates \
                "$DIST" "$staging" "$MIRROR" >"$WORK/$DIST-debootstrap.log" 2>&1
    }
    if ! retry make_base; then
        tail -20 "$WORK/$DIST-debootstrap.log" >&2
        rm -rf "$staging"
        exit 1
    fi
    # apt in the root retries its downloads too.
    echo 'Acquire::Retries "5";' >"$staging/etc/apt/apt.conf.d/80retries"
    tar -C "$staging" -cf "$TARBALL.part" . && mv "$TARBALL.part" "$TARBALL"
    rm -rf "$staging"
fi
[ "$BASE_ONLY" = --base-only ] && exit 0

# The root of this run, and its mounts, go whatever happens.
MOUNTS=()
cleanup() {
    local i
    for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do
        umount "${MOUNTS[$i]}" 2>/dev/null || umount -l "${MOUNTS[$i]}" || true
    done
    remove_root
}
# Removes the root, never across a mount: /dev inside it is the machine's.
remove_root() {
    if grep -q " $ROOT/" /proc/mounts; then
        echo "== mounts left under $ROOT; not removed" >&2
        return 1
    fi
    rm -rf --one-file-system "$ROOT"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

remove_root || exit 1
mkdir -p "$ROOT"
tar -C "$ROOT" -xf "$TARBALL"
for m in proc sys dev dev/pts dev/shm; do
    mkdir -p "$ROOT/$m"
    case $m in
    proc) mount -t proc proc "$ROOT/proc" ;;
    sys) mount -t sysfs sys "$ROOT/sys" ;;
    dev/pts) mount -t devpts -o newinstance,ptmxmode=0666 devpts "$ROOT/dev/pts" ;;
    dev/shm) mount -t tmpfs tmpfs "$ROOT/dev/shm" ;;
    dev) mount --bind /dev "$ROOT/dev" ;;
    esac
    MOUNTS+=("$ROOT/$m")
done
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"

# The committed HEAD, as a clean clone would have it.
head=$(git -C "$HERE" rev-parse HEAD)
git clone -q --no-hardlinks "$HERE" "$ROOT/root/project"
git -C "$ROOT/root/project" checkout -q "$head"
echo "== $DIST: make test on a clean clone of $(git -C "$HERE" log -1 --format='%h %s' | cut -c1-60)"

# A clean environment, as a fresh login has; CI's own settings (tests that
# fail rather than skip, warnings as errors) are passed on when set.
PASSED=()
for v in CI DRVARDEN_WERROR; do
    [ -n "${!v:-}" ] && PASSED+=("$v=${!v}")
done
in_root() {
    chroot "$ROOT" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 "${PASSED[@]}" bash -c "$1"
}

# FRESH_COMMAND, when set, runs in place of `make test` (to repeat a case in
# that root, for example); the package is then not built.
status=0
mkdir -p "$ROOT/root/out"
in_root "cd /root/project && ${FRESH_COMMAND:-make test}" >"$LOG" 2>&1 || status=$?
if [ $status -eq 0 ] && [ -z "${FRESH_COMMAND:-}" ]; then
    echo "== $DIST: building and installing the package" >>"$LOG"
    in_root 'set -e; cd /root/project && make package &&
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q ./build/drvardenfree_*.deb &&
        dpkg -s drvardenfree | sed -n "s/^Version: /installed drvardenfree /p" &&
        test -x /usr/bin/DrVardenFree && /usr/bin/tonegen --help >/dev/null &&
        echo "installed package: programs present, tonegen --help answers"' >>"$LOG" 2>&1 ||
        status=$?
fi

# A further command in the same root once all that passed, when asked for
# (FRESH_AFTER, run in the clone): a measurement on that system's own
# libraries and servers. What the commands leave in /root/out is copied to
# $WORK/$DIST-out, whether they passed or not.
if [ $status -eq 0 ] && [ -n "${FRESH_AFTER:-}" ]; then
    echo "== $DIST: $FRESH_AFTER" >>"$LOG"
    in_root "cd /root/project && $FRESH_AFTER" >>"$LOG" 2>&1 || status=$?
fi
rm -rf "$WORK/$DIST-out"
cp -r "$ROOT/root/out" "$WORK/$DIST-out"

echo "== $DIST: $(in_root '. /etc/os-release; echo $PRETTY_NAME'), $(in_root 'g++ --version | head -1' 2>/dev/null || echo 'no g++')"
grep -E 'tests passed|tests failed|The following tests FAILED|^[[:space:]]+[0-9]+ - ' "$LOG" || true
grep -E '^installed |installed package' "$LOG" || true
if [ $status -ne 0 ]; then
    echo "== $DIST: FAILED (status $status); the last lines of $LOG:"
    tail -40 "$LOG"
fi
exit $status
}
