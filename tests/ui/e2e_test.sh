#!/usr/bin/env bash
# The real window driven like a person on a virtual display: settings typed in, the
# demonstration chosen, a heard callsign saved as a QSO, a line sent and decoded in the
# loop-back test, F1 and Escape; then what is on disk must hold what was done. Pictures of the
# window along the way go to WORKDIR/shots.
#   e2e_test.sh TELVIK E2E_TOOL WORKDIR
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
fill_is "50 120 60" || fail "not receiving at start"

# Settings: my callsign typed over the old one, the received text saved automatically.
click settings_button
sleep 0.5
click my_call
key ctrl+a
xdotool type --delay 80 Q9XYZ
click autosave
sleep 0.3
shot 2-settings
click settings_button

# The demonstration: its callsigns arrive with the text, which now goes to the daily file.
click demo
daily() { ls "$data"/ricevuto-*.txt 2>/dev/null | head -n1; }
heard_demo() { local f; f=$(daily) && [[ -n $f ]] && grep -q "Q0DEMO" "$f"; }
wait_for 30 heard_demo || fail "the demonstration's callsign never reached the daily text file"
shot 3-demo

# The loop-back test: a line with a callsign sent with Enter, decoded by the receiver, and the
# callsign it heard saved as a QSO.
click loopback
click tx
xdotool type --delay 60 "CQ DE Q7ABC K"
key Return
sleep 0.5
fill_is "200 50 50" || fail "Enter did not start the transmission"
sleep 4
shot 4-loopback
click call0
click save_qso
wait_for 5 file_has "$data/log.json" '"call": "Q7ABC"' ||
    fail "log.json lacks the decoded callsign Q7ABC: $(cat "$data/log.json" 2>/dev/null)"
key Escape
fill_is "50 120 60" || fail "Escape did not stop the transmission"

# The log window lists the contact.
click log_button
sleep 0.5
shot 5-log
click log_button

# F1 sends the CQ macro (with the new callsign) through the loop-back test; Escape ends it.
key F1
sleep 1.5
fill_is "200 50 50" || fail "F1 did not start the CQ macro"
shot 6-f1
key Escape
fill_is "50 120 60" || fail "Escape did not end the macro"

# The settings file holds the changes (written by the periodic check every 3 s).
wait_for 8 file_has "$data/settings.json" '"my_call": "Q9XYZ"' ||
    fail "settings.json lacks my_call Q9XYZ"
file_has "$data/settings.json" '"autosave_text": true' || fail "settings.json lacks autosave_text"
entries=$(grep -c '"call":' "$data/log.json")
[[ $entries == 1 ]] || fail "log.json holds $entries entries, expected 1"
kill -0 "$pid" || fail "the window ended by itself"
echo "end-to-end scenario ok; pictures in $work/shots"
