#!/usr/bin/env bash
# Installs the Debian 12 packages Telvik needs to build, run and test, and only those missing.
# Runs apt-get as root, or through sudo for an ordinary user.
#   setup.sh            building and running
#   setup.sh --picture  also the virtual display for a picture of the window without a desktop
#   setup.sh --test     also everything the tests use
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    libfmt-dev nlohmann-json3-dev libkissfft-dev libstb-dev
    libimgui-dev libglfw3-dev libgl-dev portaudio19-dev libgtk-3-dev
    fonts-dejavu-core fonts-symbola libhamlib-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
case "${1:-}" in
--picture) # the window's picture without a desktop
    packages+=(xvfb xauth) ;;
--test)
    packages+=(xvfb xauth xdotool minimodem clang-16 libclang-rt-16-dev clang-format python3
               desktop-file-utils appstream pulseaudio pulseaudio-utils libasound2-plugins
               dpkg-dev lintian man-db bash-completion libhamlib-utils) ;;
esac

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
