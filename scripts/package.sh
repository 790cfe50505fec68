#!/usr/bin/env bash
# Builds the Debian package of Telvik with Debian's usual compiler flags and hardening (as
# dpkg-buildflags gives them): DIR/telvik_<version>-1_<arch>.deb, DIR being build-deb unless
# given. Install it with `sudo apt install ./build-deb/telvik_*.deb`.
#   package.sh [DIR] [-DTELVIK_HOMEPAGE=... -DTELVIK_SCREENSHOTS_URL=... -DTELVIK_MAINTAINER=...]
# The options a distributor sets are described in README ("Install"). Two more forms let a
# build tree that also holds the tests (the test command's) be the package's, built once:
#   package.sh --options          prints the CMake options of the package's build, one a line
#   package.sh --tree DIR [OUT]   packs DIR, configured with those options and built, into OUT
#                                 (DIR unless given)
set -euo pipefail
cd "$(dirname "$0")/.."

# Fortify, stack protector and RELRO are Debian's defaults; +all adds BIND_NOW (the compiler
# already builds PIE). CMake reads no CPPFLAGS, so they join the compiler's flags. Given on the
# command line, the flags replace what an earlier configuration of DIR cached. The prefix is the
# package's, so that the manual pages name the paths where it installs. Without -g: the package's
# programs are stripped, so debug information would only lengthen the build (it changes no code).
flag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed -E 's/(^| )-g( |$)/\1/'; }
options() {
    local cppflags
    cppflags=$(flag CPPFLAGS)
    printf '%s\n' -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        "-DCMAKE_C_FLAGS=$(flag CFLAGS) $cppflags" "-DCMAKE_CXX_FLAGS=$(flag CXXFLAGS) $cppflags" \
        "-DCMAKE_EXE_LINKER_FLAGS=$(flag LDFLAGS)" -DTELVIK_PACKAGE_TREE=ON
}
pack() { # DIR OUT: the package of the built tree DIR (cpack builds what is not yet built), its
          # path printed last
    local out
    mkdir -p "$2"
    out=$(cd "$2" && pwd)
    (cd "$1" && cpack -G DEB -B "$out" >/dev/null)
    ls "$out"/telvik_*.deb
}

case ${1:-} in
--options)
    options
    exit 0
    ;;
--tree)
    [[ $# -ge 2 ]] || { echo "uso: package.sh --tree DIR [OUT]" >&2; exit 2; }
    tree=$2 out=${3:-$2}
    scripts/setup.sh --package
    cache=$tree/CMakeCache.txt
    [[ -f $cache ]] || { echo "$tree non è una cartella di build configurata" >&2; exit 1; }
    # Each option as the cache holds it (NAME:TYPE=VALUE), the type left out.
    while IFS= read -r option; do
        option=${option#-D}
        if ! grep -E "^${option%%=*}(:[A-Z]+)?=" "$cache" | sed -E 's/^([^:=]*)(:[A-Z]+)?=/\1=/' |
            grep -qxF -- "$option"; then
            echo "$tree non è configurata con le opzioni del pacchetto (${option%%=*}): scripts/package.sh --options" >&2
            exit 1
        fi
    done < <(options)
    pack "$tree" "$out"
    exit 0
    ;;
esac

dir=build-deb
if [[ $# -gt 0 && $1 != -* ]]; then
    dir=$1
    shift
fi
scripts/setup.sh --package
mapfile -t package_options < <(options)
scripts/build.sh "$dir" "${package_options[@]}" -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF "$@"
pack "$dir" "$dir"
