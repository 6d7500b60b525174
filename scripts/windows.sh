#!/bin/sh
# The Windows build, cross-compiled here with mingw-w64, and its tests under
# Wine:
#
#   windows.sh build FOLDER    the libraries (windows-deps.sh), then the tree
#   windows.sh test FOLDER [CTEST ARGUMENTS...]
#                              the same, then its tests through ctest and Wine
#   windows.sh bench FOLDER    the same, then the stream rendering and export
#                              benchmarks under Wine and on this machine
#
# Wine runs in a prefix of the build folder's own (FOLDER/wine), made on first
# use, so the user's ~/.wine is never touched. The programs find the DLLs of
# the mingw-w64 runtime and of Qt through WINEPATH.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
what=${1:?usage: windows.sh build|test|bench FOLDER}
dir=${2:?usage: windows.sh build|test|bench FOLDER}
shift 2
jobs=${JOBS:-2}

# The libraries' folder is the last line it prints; a library that fails to
# build stops this script too.
deps=$("$here/scripts/windows-deps.sh")
prefix=$(printf '%s\n' "$deps" | tail -1)
export DRVARDEN_WINDOWS_PREFIX="$prefix"
# pkg-config reads the Windows libraries' files only, never the host's.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=""

# The tests compare the Windows programs with drvarden built for this
# machine, from the same tree.
host_args=
if [ "$what" != build ]; then
    "$here/scripts/install-deps.sh"
    # The host's own libraries, not the Windows ones set up above.
    env -u PKG_CONFIG_LIBDIR -u PKG_CONFIG_PATH -u DRVARDEN_WINDOWS_PREFIX \
        cmake -S "$here" -B "$dir/host" -DCMAKE_BUILD_TYPE=Release -DDRVARDEN_BUILD_BENCH=ON \
        -DDRVARDEN_WERROR="${DRVARDEN_WERROR:-OFF}" >/dev/null
    targets=drvarden_cli
    [ "$what" = bench ] && targets="bench_render_stream bench_drvarden_export"
    # shellcheck disable=SC2086
    cmake --build "$dir/host" --target $targets --parallel "$jobs"
    host_args="-DDRVARDEN_HOST_COMMAND=$(cd "$dir/host" && pwd)/bin/drvarden"
fi

cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
    -DDRVARDEN_WERROR="${DRVARDEN_WERROR:-OFF}" $host_args
cmake --build "$dir" --parallel "$jobs"

# The installer: what `cmake --install` puts in the program's folder, and an
# uninstaller that removes exactly those files.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
stage="$dir/stage"
rm -rf "$stage"
cmake --install "$dir" --prefix "$stage" >/dev/null
list="$dir/uninstall-list.nsh"
(
    cd "$stage"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'
) >"$list"
setup="$dir/DrVardenFree-$version-setup.exe"
makensis -V2 -DSTAGE="$(cd "$stage" && pwd)" -DVERSION="$version" \
    -DICON="$here/resources/ProgramIcon.ico" -DOUTFILE="$(cd "$dir" && pwd)/$(basename "$setup")" \
    -DUNINSTALL_LIST="$(cd "$dir" && pwd)/uninstall-list.nsh" "$here/packaging/windows/DrVardenFree.nsi"
echo "windows.sh: $setup"

[ "$what" != build ] || exit 0

# The runtime DLLs of the compiler (libstdc++, libgcc, winpthread) and the
# libraries' own, as Windows paths of Wine's Z: drive.
gcc_dlls=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread_dlls=$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-file-name=libwinpthread-1.dll)")
export WINEPATH="Z:$gcc_dlls;Z:$pthread_dlls;Z:$prefix/bin"
export WINEPREFIX="$(cd "$dir" && pwd)/wine"
# Wine's own errors only, so that a test program that Wine fails to start
# says why; they show only when a test fails.
export WINEDEBUG=-all,err+all
# No desktop integration or first-run dialogs: the prefix is for tests.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -d "$WINEPREFIX" ]; then
    echo "windows.sh: making the Wine prefix $WINEPREFIX" >&2
    wineboot --init >/dev/null 2>&1
    wineserver --wait
fi
# One Wine server for the whole run: started on demand, it ends a few
# seconds after its last program, and a program that starts in that moment
# fails ("recvmsg: Connection reset by peer"). Wine's own background
# programs (services, the desktop window) start with the first program and
# stay as long as the server: they are started here, so that they hold no
# test's output pipe open (CTest waits for its end when it lists a test
# program's cases). A server left from an earlier run of this prefix is
# ended first: a second one would not start.
wineserver --kill 2>/dev/null || true
wineserver --wait 2>/dev/null || true
wineserver --persistent
wine cmd /c exit </dev/null >/dev/null 2>&1 || true

if [ "$what" = bench ]; then
    # The same benchmarks of the same tree, one after the other: on this
    # machine, then built for Windows under Wine.
    echo "== linux"
    "$dir/host/bin/bench_render_stream" --benchmark_min_time=0.5
    "$dir/host/bin/bench_drvarden_export" --export-only --rounds 3
    echo "== windows"
    wine "$dir/bin/bench_render_stream.exe" --benchmark_min_time=0.5
    wine "$dir/bin/bench_drvarden_export.exe" --export-only --rounds 3 --folder 'Z:\var\tmp'
    wineserver --kill 2>/dev/null || true
    exit 0
fi

status=0
ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" || status=$?
wineserver --kill 2>/dev/null || true
exit $status
