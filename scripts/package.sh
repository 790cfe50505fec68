#!/usr/bin/env bash
# Builds the Debian package of Telvik: build-deb/telvik_<version>-1_<arch>.deb.
# Install it with `sudo apt install ./build-deb/telvik_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build-deb -DCMAKE_BUILD_TYPE=Release -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF
(cd build-deb && cpack -G DEB -B "$PWD" >/dev/null)
ls "$PWD"/build-deb/telvik_*.deb
