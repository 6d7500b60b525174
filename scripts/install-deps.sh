#!/bin/sh
# Installs the packages that building, running and testing need, skipping
# the ones already present. Uses sudo when not run as root.
#
# The names are those Debian 12 (bookworm), Debian 13 (trixie) and Ubuntu
# 24.04 share. Where they differ, a line lists the choices as "a|b": a choice
# already installed is kept, otherwise the first one apt offers is installed.
set -eu

PACKAGES="
build-essential
cmake
pkg-config
clang-format
clang
libclang-rt-dev|libclang-rt-14-dev
qt6-base-dev
qt6-wayland
libsdl2-dev
libpulse-dev
libsystemd-dev
libsndfile1-dev
libjpeg-dev|libjpeg62-turbo-dev|libjpeg-turbo8-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
pulseaudio
pulseaudio-utils
pipewire
pipewire-bin
pipewire-pulse
wireplumber
dbus-user-session
sox
flac
python3
python3-gi
gir1.2-atspi-2.0
at-spi2-core
xdg-desktop-portal
xdg-desktop-portal-gtk
xvfb
x11-apps
xdotool
x11-utils
openbox
weston
fonts-dejavu-core
fonts-noto-core
fonts-liberation2|fonts-liberation
dpkg-dev
desktop-file-utils
appstream
help2man
lintian
"

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The groups with no choice installed yet.
wanted=""
for group in $PACKAGES; do
    have=""
    for p in $(echo "$group" | tr '|' ' '); do
        if installed "$p"; then
            have=1
            break
        fi
    done
    [ -n "$have" ] || wanted="$wanted $group"
done

[ -z "$wanted" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q

# The first choice of each group that apt knows.
missing=""
for group in $wanted; do
    pick=""
    for p in $(echo "$group" | tr '|' ' '); do
        if apt-cache show --no-all-versions "$p" >/dev/null 2>&1; then
            pick=$p
            break
        fi
    done
    if [ -z "$pick" ]; then
        echo "install-deps: apt offers none of: $group" >&2
        exit 1
    fi
    missing="$missing $pick"
done

echo "Installing:$missing"
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o Acquire::Retries=5 $missing
