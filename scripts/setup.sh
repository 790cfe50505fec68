#!/usr/bin/env bash
# Installs the Debian 12 packages Telvik needs, and only those missing. Runs apt-get as root, or
# through sudo for an ordinary user.
#   setup.sh            building and running (scripts/run.sh)
#   setup.sh --picture  also the virtual display for a picture of the window without a desktop
#   setup.sh --package  also what building the Debian package needs (scripts/package.sh)
#   setup.sh --test     also everything the tests use (scripts/test.sh)
#   setup.sh MODE --list  prints the packages of MODE, one a line, and installs nothing
set -euo pipefail

mode=
list=false
for arg in "$@"; do
    case "$arg" in
    --picture | --package | --test) mode=$arg ;;
    --list) list=true ;;
    *) echo "uso: setup.sh [--picture|--package|--test] [--list]" >&2; exit 2 ;;
    esac
done

# The build: compiler, CMake and Ninja, the libraries, the fonts embedded into the window and
# the renderer of the icons drawn as SVG.
packages=(
    build-essential cmake ninja-build pkg-config git
    libfmt-dev nlohmann-json3-dev libkissfft-dev libstb-dev
    libimgui-dev libglfw3-dev libgl-dev portaudio19-dev libgtk-3-dev
    fonts-dejavu-core fonts-symbola libhamlib-dev librsvg2-bin
)
# CPack computes the package's dependencies with dpkg-shlibdeps (dpkg-dev, through
# build-essential), which needs file(1) to tell the binaries apart.
package_build=(file dpkg-dev)
case "$mode" in
--picture) # the window's picture without a desktop
    packages+=(xvfb xauth) ;;
--package)
    packages+=("${package_build[@]}") ;;
--test)
    packages+=("${package_build[@]}"
               libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xauth xdotool minimodem clang-16 libclang-rt-16-dev clang-format python3
               desktop-file-utils appstream pulseaudio pulseaudio-utils libasound2-plugins
               lintian man-db bash-completion libhamlib-utils strace x11-utils openbox) ;;
esac
if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installazione dei pacchetti mancanti: ${missing[*]}" >&2
as_root=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "Servono i permessi di root (sudo) per apt-get" >&2; exit 1; }
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
