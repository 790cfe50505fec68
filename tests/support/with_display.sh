#!/usr/bin/env bash
# Runs a command (the arguments) on a private virtual display: Xvfb picks a free display number
# itself (-displayfd), so any number of these run side by side without racing for one, as
# `xvfb-run -a` can. Exits 77 (skipped) without Xvfb.
#   with_display.sh [-s WxHxD] COMMAND [ARGS...]   (default screen 1600x1000x24)
# -noreset: a server resetting after its last client left refuses the next window for a moment,
# and the tests open one window after another.
set -uo pipefail
screen=1600x1000x24
if [[ ${1:-} == -s ]]; then
    screen=$2
    shift 2
fi
[[ $# -gt 0 ]] || { echo "usage: $0 [-s WxHxD] COMMAND [ARGS...]" >&2; exit 2; }
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: Xvfb is missing (package xvfb)" >&2; exit 77; }

dir=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 "$screen" -noreset -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do
    [[ -s $dir/display ]] && break
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
        cat "$dir/xvfb.log" >&2
        echo "Xvfb did not start" >&2
        xvfb_pid=
        exit 1
    fi
    sleep 0.05
done
[[ -s $dir/display ]] || { echo "Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=:$(tr -d '[:space:]' <"$dir/display")
# Not exec: the display must end with the command.
"$@"
