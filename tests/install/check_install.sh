#!/bin/sh
# Installs the build into a fresh folder as `cmake --install` does for a user
# and checks what lands there: the three programs, the desktop entry, the
# icons, the AppStream metadata, the manual pages, the copyright and the
# changelog, and nothing else of the build (no test or benchmark program);
# then runs what was installed. The folder is removed at the end.
#
# Usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR APP_ID BINDIR DATADIR MANDIR DOCDIR
set -eu
CMAKE=$1
BUILD=$2
SOURCE=$3
APP_ID=$4
BINDIR=$5
DATADIR=$6
MANDIR=$7
DOCDIR=$8
cd /

PREFIX=$(mktemp -d "${TMPDIR:-/tmp}/drvarden-install.XXXXXX")
PID=
cleanup() {
    if [ -n "$PID" ]; then kill -KILL "$PID" 2>/dev/null || true; fi
    rm -rf "$PREFIX"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$CMAKE" --install "$BUILD" --prefix "$PREFIX" >/dev/null

expected=$(LC_ALL=C sort <<EOF
$BINDIR/DrVardenFree
$BINDIR/drvarden
$BINDIR/tonegen
$DATADIR/applications/$APP_ID.desktop
$DATADIR/icons/hicolor/32x32/apps/$APP_ID.png
$DATADIR/icons/hicolor/64x64/apps/$APP_ID.png
$DATADIR/icons/hicolor/128x128/apps/$APP_ID.png
$DATADIR/metainfo/$APP_ID.metainfo.xml
$MANDIR/man1/DrVardenFree.1.gz
$MANDIR/man1/drvarden.1.gz
$MANDIR/man1/tonegen.1.gz
$DOCDIR/changelog.gz
$DOCDIR/copyright
EOF
)
actual=$(cd "$PREFIX" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ; expected:
$expected
installed:
$actual"

# Each icon is the committed file of its size, and the PNG header (width and
# height, bytes 16 to 23) says so: the icon theme goes by the folder.
for size in 32 64 128; do
    icon="$PREFIX/$DATADIR/icons/hicolor/${size}x$size/apps/$APP_ID.png"
    cmp -s "$SOURCE/resources/ProgramIcon$size.png" "$icon" ||
        fail "the ${size}x$size icon is not ProgramIcon$size.png"
    dimensions=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //; s/ $//')
    [ "$dimensions" = "0 0 0 $size 0 0 0 $size" ] ||
        fail "ProgramIcon$size.png is not $size x $size pixels (header bytes: $dimensions)"
done

desktop="$PREFIX/$DATADIR/applications/$APP_ID.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $APP_ID.desktop"
elif [ -n "${CI:-}" ]; then
    fail "desktop-file-validate is not installed; run scripts/install-deps.sh"
else
    echo "desktop-file-validate is not installed: the desktop entry is not validated"
fi
# The entry starts the installed program and names the installed icon.
grep -qx 'Exec=DrVardenFree' "$desktop" || fail "Exec is not DrVardenFree"
grep -qx "Icon=$APP_ID" "$desktop" || fail "Icon is not $APP_ID"

# The AppStream metadata: valid, with the desktop entry it launches found in
# the installed tree (infos and pedantic hints are printed but do not fail),
# and in the entry's categories, which software centres and menus would
# otherwise show apart.
metainfo="$PREFIX/$DATADIR/metainfo/$APP_ID.metainfo.xml"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate-tree --no-net --pedantic "$PREFIX" ||
        fail "appstreamcli rejects the installed $APP_ID.metainfo.xml"
elif [ -n "${CI:-}" ]; then
    fail "appstreamcli is not installed; run scripts/install-deps.sh"
else
    echo "appstreamcli is not installed: the AppStream metadata is not validated"
fi
entry_categories=$(sed -n 's/^Categories=//p' "$desktop")
metainfo_categories=$(sed -n 's|^ *<category>\(.*\)</category>$|\1;|p' "$metainfo" | tr -d '\n')
[ "$metainfo_categories" = "$entry_categories" ] ||
    fail "the metadata's categories ($metainfo_categories) are not the entry's ($entry_categories)"

# The manual pages render without a warning from man or groff, and their
# NAME line gives the whatis entry.
for page in DrVardenFree tonegen drvarden; do
    file="$PREFIX/$MANDIR/man1/$page.1.gz"
    if command -v man >/dev/null; then
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 \
            >/dev/null) || fail "man cannot render $page(1): $warnings"
        lexgrog "$file" >/dev/null || fail "$page(1) has no whatis entry that lexgrog can read"
    elif command -v groff >/dev/null; then
        warnings=$(gzip -dc "$file" | groff -k -man -Tutf8 -ww -z 2>&1) ||
            fail "groff cannot render $page(1): $warnings"
    elif [ -n "${CI:-}" ]; then
        fail "neither man nor groff is installed; run scripts/install-deps.sh"
    else
        echo "neither man nor groff is installed: $page(1) is not rendered"
        continue
    fi
    [ -z "$warnings" ] || fail "$page(1) renders with warnings:
$warnings"
done

for command in tonegen drvarden; do
    help=$("$PREFIX/$BINDIR/$command" --help) || fail "$command --help exited with status $?"
    case $help in
    Usage:*) ;;
    *) fail "$command --help prints no usage: $help" ;;
    esac
    # Each command's manual page is made from its --help at build time: it
    # names every option the installed command has, so it is not left over
    # from an older build. help2man writes each hyphen as \-.
    manual=$(gzip -dc "$PREFIX/$MANDIR/man1/$command.1.gz")
    options=$(printf '%s\n' "$help" | sed -n 's/^  \(-h, \)\{0,1\}\(--[a-z-]*\).*/\2/p')
    [ -n "$options" ] || fail "no option found in $command --help"
    for option in $options; do
        printf '%s\n' "$manual" | grep -qF -- "$(printf '%s' "$option" | sed 's/-/\\-/g')" ||
            fail "$command(1) does not name $option of $command --help"
    done
done
# The installed drvarden lists the programs without a sound server, and a
# program file of one's own with a step and a sweep, which it also exports.
"$PREFIX/$BINDIR/drvarden" list | grep -q '^bx: ' || fail "drvarden list does not list bx"
printf 'name: Próba\nwaveform: sine\n727.5 Hz 0.5s\n20 Hz .. 30 Hz 0:01\n' >"$PREFIX/próba.txt"
listed=$("$PREFIX/$BINDIR/drvarden" list "$PREFIX/próba.txt") ||
    fail "drvarden list of a program file exited with status $?"
case $listed in
"Próba ($PREFIX/próba.txt): sine, 2 steps, 0:01.5"*) ;;
*) fail "drvarden list of a program file printed: $listed" ;;
esac
"$PREFIX/$BINDIR/drvarden" export "$PREFIX/próba.txt" "$PREFIX/próba.wav" ||
    fail "drvarden export of a program file exited with status $?"
# 1.5 s at 44100 frames per second, 4 bytes each, after the 44-byte header.
[ "$(wc -c <"$PREFIX/próba.wav")" -eq $((44 + 66150 * 4)) ] ||
    fail "the exported program file is not 1.5 s of 16-bit stereo"

# The program on Qt's offscreen platform with no sound server to reach, so
# that it leaves the user's sound server and volume alone. SIGTERM ends it
# like "Kilépés"; timeout kills it should it hang.
QT_QPA_PLATFORM=offscreen PULSE_SERVER=unix:/nonexistent/native SDL_AUDIODRIVER=dummy \
    timeout --foreground -s KILL 30 "$PREFIX/$BINDIR/DrVardenFree" &
PID=$!
sleep 1
kill -TERM "$PID" 2>/dev/null || {
    status=0
    wait "$PID" || status=$?
    PID=
    fail "DrVardenFree ended within a second by itself, with status $status"
}
status=0
wait "$PID" || status=$?
PID=
[ "$status" -eq 0 ] || fail "DrVardenFree exited with status $status after SIGTERM"
echo "installed tree, desktop entry, icons, metadata, manual pages, tonegen, drvarden and DrVardenFree: ok"
