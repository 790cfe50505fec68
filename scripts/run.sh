#!/usr/bin/env bash
# Builds Telvik and starts its window. The build folder is its own (build-run), so that this and
# scripts/test.sh (build) do not rebuild each other's trees.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    scripts/setup.sh
else
    # No desktop to open a window on (a server, a container): the virtual display takes its place.
    scripts/setup.sh --picture
fi
scripts/build.sh build-run -DCMAKE_BUILD_TYPE=Release -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec build-run/src/main/telvik "$@"
fi
echo "Nessun display: Telvik ha bisogno di un desktop per la sua finestra." >&2
out=${TMPDIR:-/tmp}/telvik-demo.png
LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1600x1000x24" build-run/src/main/telvik --screenshot "$out"
echo "Immagine della finestra con la demo: $out" >&2
