#!/usr/bin/env bash
# A whole QSO from the keyboard in the real window on a virtual display: at start the transmit
# box has the keyboard; Tab reaches "Prova in locale" (Space turns it on) and the callsign box;
# Enter there saves the QSO to log.json and gives the keyboard back to the transmit box, where
# Enter sends (the TX/RX button turns red); Escape ends it.
#   e2e_keys_test.sh TELVIK E2E_TOOL WORKDIR
# Exit 77 (skipped) without Xvfb or xdotool.
set -u
telvik=$1 tool=$2 work=$3
. "$(dirname "$0")/e2e_lib.sh"
e2e_begin "$@"
pid= wid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; wait 2>/dev/null' EXIT

read_places places

open_window
shot 1-start

# From the transmit box: "▶ Invia", "Prova in locale" (Space), the callsign box.
key Tab
key Tab
key space
key Tab
xdotool type --delay 80 q7key
shot 2-typed
key Return
wait_for 5 file_has "$data/log.json" '"call": "Q7KEY"' ||
    fail "Enter in the callsign box saved nothing: $(cat "$data/log.json" 2>/dev/null)"

# The keyboard is back in the transmit box: a line typed and Enter send it in the loop-back test.
xdotool type --delay 60 "TU 73"
key Return
wait_for 3 fill_is "200 50 50" || fail "Enter after saving did not send from the transmit box"
shot 3-sending
key Escape
wait_for 3 fill_is "50 120 60" || fail "Escape did not stop the transmission"
entries=$(grep -c '"call":' "$data/log.json")
[[ $entries == 1 ]] || fail "log.json holds $entries entries, expected 1"
kill -0 "$pid" || fail "the window ended by itself"
echo "keyboard scenario ok; pictures in $work/shots"
