#!/usr/bin/env bash
# Contest operation in the real window on a virtual display: the contest chosen and the logger
# turned on in the settings' Contest tab, a QSO saved with the exchange typed in the row; then
# the log on disk, the settings and the datagram the logger received must hold it. A second
# QSO is taken from the demonstration's text by double clicks: the callsign, then the word
# after it as the exchange received.
#   e2e_contest_test.sh TELVIK E2E_TOOL WORKDIR
# Exit 77 (skipped) without Xvfb or xdotool.
set -u
telvik=$1 tool=$2 work=$3
. "$(dirname "$0")/e2e_lib.sh"
e2e_begin "$@"
pid= listener= wid=
click_pause=0.5 # more than a double click's time: the next click is a click of its own
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; [[ -n $listener ]] && kill "$listener" 2>/dev/null; wait 2>/dev/null' EXIT

read_places contest-places

has_port() { [[ -s $work/udp.txt ]]; }

# The operator's logger: a UDP port of the test's own.
"$tool" listen 90 >"$work/udp.txt" 2>"$work/udp.err" &
listener=$!
wait_for 10 has_port || fail "no listener"
port=$(head -n1 "$work/udp.txt")

mkdir -p "$data"
printf '{"autosave_text": true}' >"$data/settings.json"
open_window

click settings_button
sleep 0.5
click tab_contest
click contest
xdotool type --delay 80 cq-ww-rtty
click logger_udp
click logger_port
key ctrl+a
xdotool type --delay 80 "$port"
sleep 0.3
shot 1-contest-tab
click settings_button

click call
xdotool type --delay 80 Q7ABC
click exch_rcvd
xdotool type --delay 80 "599 123"
sleep 0.3
shot 2-qso-row
click save_qso
wait_for 5 file_has "$data/log.json" '"call": "Q7ABC"' ||
    fail "log.json lacks Q7ABC: $(cat "$data/log.json" 2>/dev/null)"
for want in '"exch_sent": "599 001"' '"exch_rcvd": "599 123"' '"contest": "CQ-WW-RTTY"'; do
    file_has "$data/log.json" "$want" || fail "log.json lacks $want: $(cat "$data/log.json")"
done
wait "$listener"
listener=
record=$(tail -n +2 "$work/udp.txt")
[[ $record == "<CALL:5>Q7ABC "*"<CONTEST_ID:10>CQ-WW-RTTY <STX_STRING:7>599 001 <STX:1>1 <SRX_STRING:7>599 123 <SRX:3>123 <EOR>" ]] ||
    fail "the logger received: $record $(cat "$work/udp.err")"
# The number went on to 2, and the settings file keeps the contest (checked every 3 s).
wait_for 8 file_has "$data/settings.json" '"contest_serial": 2' ||
    fail "settings.json lacks contest_serial 2: $(cat "$data/settings.json" 2>/dev/null)"
file_has "$data/settings.json" '"contest": "CQ-WW-RTTY"' || fail "settings.json lacks the contest"
file_has "$data/settings.json" '"logger_udp": true' || fail "settings.json lacks logger_udp"
shot 3-saved

# Double clicks in the received text. The text goes to the daily file too, so the test knows
# when the line has arrived.
click demo
heard() { local f; f=$(ls "$data"/ricevuto-*.txt 2>/dev/null | head -n1) && [[ -n $f ]] && grep -q "Q0DEMO GM" "$f"; }
wait_for 60 heard || fail "the demonstration's line with Q0DEMO GM never came"
# Each press and release must reach the window in a frame of its own, and the two presses
# within the toolkit's double-click time (0.3 s of frame time): on a busy machine a slow frame
# can swallow one, so the pair is tried again (a failed pick leaves the row empty, and saving
# an empty row saves nothing).
double_click() {
    xdotool mousemove --window "$wid" "${X[$1]}" "${Y[$1]}"
    sleep 0.6
    xdotool mousedown 1
    sleep 0.07
    xdotool mouseup 1
    sleep 0.05
    xdotool mousedown 1
    sleep 0.07
    xdotool mouseup 1
    sleep 0.6
}
for try in 1 2 3 4 5; do
    double_click pick_call
    double_click pick_exch
    ((try == 1)) && shot 4-picked
    click save_qso
    picked() { file_has "$data/log.json" '"call": "Q0DEMO"' && file_has "$data/log.json" '"exch_rcvd": "GM"'; }
    wait_for 3 picked && break
done
echo "double clicks taken at try $try"
picked || fail "log.json lacks Q0DEMO with the picked exchange GM: $(cat "$data/log.json")"
# The number went on from the first QSO (one more for each try that saved half a pick).
grep -q '"exch_sent": "599 00[2-6]"' "$data/log.json" || fail "log.json lacks 599 002: $(cat "$data/log.json")"
kill -0 "$pid" || fail "the window ended by itself"
echo "contest scenario ok; pictures in $work/shots"
