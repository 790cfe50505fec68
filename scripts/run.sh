#!/usr/bin/env bash
# Builds Telvik and starts its window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    exec build/src/main/telvik "$@"
fi
# No desktop to open a window on (a server, a container): show what the window would show.
echo "Nessun display: Telvik ha bisogno di un desktop per la sua finestra." >&2
if command -v xvfb-run >/dev/null; then
    out=${TMPDIR:-/tmp}/telvik-demo.png
    LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1600x1000x24" build/src/main/telvik --screenshot "$out"
    echo "Immagine della finestra con la demo: $out" >&2
fi
