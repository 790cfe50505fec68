#!/usr/bin/env bash
# Builds Telvik and starts its window. The build folder is its own (build-run), so that this and
# scripts/test.sh (build) do not rebuild each other's trees. One line per step; what the
# installation and the build print goes to build-run/setup.log and build-run/build.log, shown
# only when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-run
mkdir -p "$build"

# Runs a step quietly into its log; on failure shows the log's end and stops.
step() {
    local log=$1; shift
    if ! "$@" >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "Non riuscito (registro completo: $log)" >&2
        exit 1
    fi
}

desktop=false
[[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]] && desktop=true
echo "Pacchetti necessari..." >&2
if $desktop; then
    step "$build/setup.log" scripts/setup.sh
else
    # No desktop to open a window on (a server, a container): the virtual display takes its place.
    step "$build/setup.log" scripts/setup.sh --picture
fi
echo "Compilazione in $build..." >&2
step "$build/build.log" scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF
if $desktop; then
    exec "$build/src/main/telvik" "$@"
fi
echo "Nessun display: Telvik ha bisogno di un desktop per la sua finestra." >&2
out=$PWD/$build/telvik-demo.png
step "$build/picture.log" env LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1600x1000x24" \
    "$build/src/main/telvik" --screenshot "$out"
echo "Immagine della finestra con la demo: $out" >&2
