#!/usr/bin/env bash
# Builds the Debian package of Telvik with Debian's usual compiler flags and hardening (as
# dpkg-buildflags gives them): DIR/telvik_<version>-1_<arch>.deb, DIR being build-deb unless
# given. Install it with `sudo apt install ./build-deb/telvik_*.deb`.
#   package.sh [DIR] [-DTELVIK_HOMEPAGE=... -DTELVIK_SCREENSHOTS_URL=... -DTELVIK_MAINTAINER=...]
# The options a distributor sets are described in README ("Install").
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-deb
if [[ $# -gt 0 && $1 != -* ]]; then
    dir=$1
    shift
fi
scripts/setup.sh --package

# Fortify, stack protector and RELRO are Debian's defaults; +all adds BIND_NOW (the compiler
# already builds PIE). CMake reads no CPPFLAGS, so they join the compiler's flags. Given on the
# command line, the flags replace what an earlier configuration of DIR cached. The prefix is the
# package's, so that the manual pages name the paths where it installs.
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cppflags=$(flag CPPFLAGS)
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF \
    "-DCMAKE_C_FLAGS=$(flag CFLAGS) $cppflags" "-DCMAKE_CXX_FLAGS=$(flag CXXFLAGS) $cppflags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)" "$@"
(cd "$dir" && cpack -G DEB -B "$PWD" >/dev/null)
(cd "$dir" && ls "$PWD"/telvik_*.deb)
