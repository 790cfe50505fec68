#!/usr/bin/env bash
# Builds Telvik and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
# Until the window exists: send a short text through the modulator and decode it back.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
build/src/cli/telvik-cli encode -o "$tmp/demo.wav" "CQ CQ DE Q0DEMO Q0DEMO K"
echo "Decodificato da $tmp/demo.wav:"
build/src/cli/telvik-cli decode "$tmp/demo.wav"
