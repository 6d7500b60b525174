#!/bin/sh
# Builds the libraries the Windows programs need, for 64-bit Windows with
# Debian's mingw-w64, from the source packages of the Debian release this
# machine runs:
#
#   windows-deps.sh            builds what is missing, prints the prefix
#
# Qt 6 (qt6-base: Core, Gui, Widgets, Network, Test) as DLLs; SDL2,
# libsndfile with FLAC, Ogg, Vorbis and Opus, libjpeg-turbo and GoogleTest
# (from /usr/src/googletest) as static libraries. Everything goes into one
# prefix under the cache folder (DRVARDEN_WINDOWS_CACHE, by default
# ~/.cache/drvarden-windows/<release>), with a stamp per source package and
# version: a library is built again only when Debian's version of it changes
# or its stamp is removed. Qt takes the longest, about 15 minutes on two
# cores; the rest together about 4.
#
# The tools (mingw-w64 with the posix thread model, Wine, NSIS, CMake,
# Ninja, dpkg-dev for unpacking sources) are installed first when missing.
# The sources come through a private apt configuration with deb-src lines,
# so the machine's own apt sources are left as they are.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
jobs=${JOBS:-2}

if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo=sudo; fi

# The tools.
tools="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
binutils-mingw-w64-x86-64 wine wine64 nsis cmake ninja-build dpkg-dev googletest \
qt6-base-dev qt6-base-dev-tools"
missing=""
for p in $tools; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
        missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "windows-deps: installing$missing" >&2
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        $missing >&2
fi

. /etc/os-release
release=${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}
cache=${DRVARDEN_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/drvarden-windows/$release}
prefix="$cache/prefix"
src="$cache/src"
mkdir -p "$prefix" "$src" "$cache/apt/lists/partial" "$cache/apt/cache/archives/partial"

# A private apt configuration that knows Debian's source packages.
cat >"$cache/apt/sources.list" <<EOF
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian $release main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security $release-security main
EOF
apt_private() {
    apt-get -q -o Dir::Etc::SourceList="$cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$cache/apt/lists" -o Dir::Cache="$cache/apt/cache" \
        -o APT::Sandbox::User=root "$@"
}
updated=no

# version_of PACKAGE: the version of Debian's source package.
version_of() {
    if [ "$updated" = no ]; then
        apt_private update >&2
        updated=yes
    fi
    apt-cache -o Dir::Etc::SourceList="$cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::State::Lists="$cache/apt/lists" -o Dir::Cache="$cache/apt/cache" \
        showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -1
}

# unpack PACKAGE VERSION: the unpacked source folder (Debian's patches applied).
unpack() {
    folder="$src/$1-$2"
    if [ ! -d "$folder" ]; then
        rm -rf "$src/get"
        mkdir -p "$src/get"
        (cd "$src/get" && apt_private source "$1=$2" >&2)
        mv "$(find "$src/get" -mindepth 1 -maxdepth 1 -type d | head -1)" "$folder"
        rm -rf "$src/get"
    fi
    echo "$folder"
}

# cmake_build NAME SOURCE-FOLDER [CMAKE OPTIONS...]: configure, build and
# install one library into the prefix.
cmake_build() {
    name=$1
    source=$2
    shift 2
    build="$cache/build/$name"
    rm -rf "$build"
    echo "windows-deps: building $name" >&2
    DRVARDEN_WINDOWS_PREFIX="$prefix" cmake -S "$source" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" "$@" >"$cache/$name.log" 2>&1 ||
        { tail -30 "$cache/$name.log" >&2; exit 1; }
    nice cmake --build "$build" --parallel "$jobs" >>"$cache/$name.log" 2>&1 ||
        { tail -30 "$cache/$name.log" >&2; exit 1; }
    cmake --install "$build" >>"$cache/$name.log" 2>&1 ||
        { tail -30 "$cache/$name.log" >&2; exit 1; }
    rm -rf "$build"
}

# configure_build NAME SOURCE-FOLDER [CONFIGURE OPTIONS...]: the same for a
# library built by its configure script.
configure_build() {
    name=$1
    source=$2
    shift 2
    build="$cache/build/$name"
    rm -rf "$build"
    mkdir -p "$build"
    echo "windows-deps: building $name" >&2
    (cd "$build" && "$source/configure" --host=x86_64-w64-mingw32 --prefix="$prefix" \
        CC=x86_64-w64-mingw32-gcc-posix "$@" && nice make -j"$jobs" && make install) \
        >"$cache/$name.log" 2>&1 || { tail -30 "$cache/$name.log" >&2; exit 1; }
    rm -rf "$build"
}

# package PACKAGE NAME [OPTIONS...]: builds Debian's source package PACKAGE
# when its current version has no stamp yet, with CMake, or with its
# configure script when BUILDER is configure_build.
package() {
    pkg=$1
    name=$2
    shift 2
    version=$(version_of "$pkg")
    [ -n "$version" ] || { echo "windows-deps: no source package $pkg" >&2; exit 1; }
    stamp="$prefix/.built/$pkg"
    if [ "$(cat "$stamp" 2>/dev/null)" = "$version" ]; then
        return
    fi
    folder=$(unpack "$pkg" "$version")
    ${BUILDER:-cmake_build} "$name" "$folder" "$@"
    mkdir -p "$prefix/.built"
    echo "$version" >"$stamp"
}

static="-DBUILD_SHARED_LIBS=OFF"

package libogg ogg $static -DINSTALL_DOCS=OFF
package libvorbis vorbis $static
# Opus 1.3.1's release leaves out a file its CMake build includes. Its
# stack protector and _FORTIFY_SOURCE (which its configure adds unless
# already set) need libssp at the link.
BUILDER=configure_build package opus opus --disable-shared --disable-doc \
    --disable-extra-programs --disable-stack-protector --disable-hardening \
    CPPFLAGS=-D_FORTIFY_SOURCE=0
# FLAC's headers declare their functions for a DLL unless told otherwise;
# its stack protector needs libssp, which a static link would have to name.
package flac flac $static -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF \
    -DWITH_FORTIFY_SOURCE=OFF -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
package libsndfile sndfile $static -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF \
    -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF \
    -DCMAKE_C_FLAGS=-DFLAC__NO_DLL
package libsdl2 sdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
package libjpeg-turbo jpeg -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_SIMD=OFF

# Google Benchmark, for the benchmarks built for Windows. Its version comes
# from git, which a source package has not: Debian's build gives it too.
benchmark_upstream=$(version_of benchmark | sed 's/^[0-9]*://; s/-[^-]*$//')
package benchmark benchmark $static -DGIT_VERSION="$benchmark_upstream" \
    -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
    -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LIBPFM=OFF -DBENCHMARK_ENABLE_INSTALL=ON

# GoogleTest, from the source Debian installs with the googletest package.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
if [ "$(cat "$prefix/.built/googletest" 2>/dev/null)" != "$gtest_version" ]; then
    cmake_build googletest /usr/src/googletest $static -Dgtest_disable_pthreads=OFF
    mkdir -p "$prefix/.built"
    echo "$gtest_version" >"$prefix/.built/googletest"
fi

# Qt's own tools (moc, rcc, uic) run on this machine: the host's Qt of the
# same release serves as QT_HOST_PATH, so its version must match. Debian's
# source leaves out the Wintab header, so tablet input is configured out;
# OpenGL keeps its default (the Windows platform plugin needs it).
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev)
qt_version=$(version_of qt6-base)
if [ "$host_qt" != "$qt_version" ]; then
    echo "windows-deps: the host's Qt ($host_qt) differs from the source package ($qt_version)" >&2
    exit 1
fi
host_cmake=$(dirname "$(dirname "$(dpkg -L qt6-base-dev | grep '/cmake/Qt6/Qt6Config.cmake$' | head -1)")")
package qt6-base qt -DBUILD_SHARED_LIBS=ON -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_dbus=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_openssl=OFF

echo "$prefix"
