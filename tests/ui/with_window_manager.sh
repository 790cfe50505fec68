#!/usr/bin/env bash
# Runs a command on the current display under a stacking window manager (openbox), which
# reparents, decorates and resizes the window as a desktop does; exit 77 (skipped) without one.
#   with_window_manager.sh COMMAND [ARGS...]
command -v openbox >/dev/null 2>&1 || { echo "openbox not installed: skipped"; exit 77; }
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null; wait "$wm" 2>/dev/null' EXIT
# Ready once it has claimed the screen.
for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
"$@"
