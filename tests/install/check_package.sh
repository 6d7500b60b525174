#!/bin/sh
# Builds the Debian package with CPack as `make package` does, but into a
# temporary folder (removed at the end) so that the package in the build
# folder is left alone, and runs lintian on it: an error or a warning fails.
# Exits with 77 (skipped) when lintian is not installed, outside CI.
#
# Usage: check_package.sh CPACK BUILD_DIR
set -eu
CPACK=$1
BUILD=$2
cd /

if ! command -v lintian >/dev/null; then
    if [ -n "${CI:-}" ]; then
        echo "FAIL: lintian is not installed; run scripts/install-deps.sh" >&2
        exit 1
    fi
    echo "lintian is not installed: the package is not checked"
    exit 77
fi

OUT=$(mktemp -d "${TMPDIR:-/tmp}/drvarden-package.XXXXXX")
trap 'rm -rf "$OUT"' EXIT
trap 'exit 1' HUP INT TERM

"$CPACK" -G DEB --config "$BUILD/CPackConfig.cmake" -B "$OUT" >"$OUT/cpack.log" 2>&1 || {
    cat "$OUT/cpack.log" >&2
    echo "FAIL: cpack could not build the package" >&2
    exit 1
}
set -- "$OUT"/*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAIL: cpack made no single .deb in $OUT" >&2
    exit 1
fi

if lintian --fail-on error,warning "$1"; then
    echo "$(basename "$1"): no lintian error or warning"
else
    echo "FAIL: lintian reports errors or warnings on $(basename "$1")" >&2
    exit 1
fi
