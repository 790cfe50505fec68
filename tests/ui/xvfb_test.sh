#!/usr/bin/env bash
# Runs a command on a virtual display big enough for the 1360 x 860 window; exit 77 (skipped)
# without Xvfb. -noreset: a server resetting after its last client left refuses the next
# window for a moment, and the tests open one window after another.
#   xvfb_test.sh COMMAND [ARGS...]
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
export LP_NUM_THREADS=2 GSETTINGS_BACKEND=memory
# TELVIK_TEST_SCREEN: another screen size, e.g. 1280x720x24.
exec timeout 180 xvfb-run -a -s "-screen 0 ${TELVIK_TEST_SCREEN:-1600x1000x24} -noreset" "$@"
