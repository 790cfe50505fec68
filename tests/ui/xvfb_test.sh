#!/usr/bin/env bash
# Runs a command on a private virtual display big enough for the 1360 x 860 window; exit 77
# (skipped) without Xvfb.
#   xvfb_test.sh COMMAND [ARGS...]
export LP_NUM_THREADS=2 GSETTINGS_BACKEND=memory
# TELVIK_TEST_SCREEN: another screen size, e.g. 1280x720x24.
exec timeout 180 "$(dirname "$0")/../support/with_display.sh" -s "${TELVIK_TEST_SCREEN:-1600x1000x24}" "$@"
