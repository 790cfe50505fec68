#!/usr/bin/env bash
# Every way of ending the real window while it transmits with PTT by command (CAT) to a real
# rigctld with Hamlib's dummy radio: whether the radio reads PTT off ("t" = 0) within the
# row's bound once the window has gone, and the window's exit status. FSK is keyed on RTS of a
# fake serial port (tests/ptt/fake_serial_shim.cpp), the line the stored, hidden PTT line
# also names: with PTT by command the port has no PTT line.
#   cat_endings_test.sh TELVIK E2E_TOOL SHIM WORKDIR [ROW]
# Exit 77 (skipped) without Xvfb, xdotool or rigctld.
set -u
telvik=$1 tool=$2 shim=$3 work=$4 only=${5:-}
for cmd in Xvfb xdotool rigctld rigctl python3; do
    command -v "$cmd" >/dev/null 2>&1 || { echo "$cmd not installed: skipped"; exit 77; }
done
export LP_NUM_THREADS=2 GSETTINGS_BACKEND=memory
ulimit -c 0 # the abort row needs no core file
rm -rf "$work" && mkdir -p "$work"

xvfb_pid= pid= rig_pid=
Xvfb -displayfd 3 -screen 0 1600x1000x24 -noreset -nolisten tcp 3>"$work/display" \
    >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 600); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(cat "$work/display")
cleanup() {
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    [[ -n $rig_pid ]] && { kill -CONT "$rig_pid"; kill "$rig_pid"; } 2>/dev/null
    kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
now() { date +%s.%N; }
since() { python3 -c "import sys; print(f'{float(sys.argv[2]) - float(sys.argv[1]):.2f}')" "$1" "$(now)"; }
wait_for() { # seconds, command...
    local end=$(($(date +%s%N) + ${1/./} * 100000000)) # tenths
    shift
    until "$@" 2>/dev/null; do
        (($(date +%s%N) < end)) || return 1
        sleep 0.05
    done
}
rig_ptt() { timeout 5 rigctl -m 2 -r "127.0.0.1:$rig_port" t 2>/dev/null; }
keyed() { [[ $(rig_ptt) == 1 ]]; }
unkeyed() { [[ $(rig_ptt) == 0 ]]; }
find_window() { wid=$(xdotool search --onlyvisible --name '^Telvik$' | head -n1) && [[ -n $wid ]]; }
gone() { ! kill -0 "$pid" 2>/dev/null; }
# The window puts the port away (its guardian's and its own copies close earlier).
port_closed() { grep -q "^$pid nxcl$" "$log"; }
key() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }

failed=0
# ending | bound (s) for "t = 0" once the window has gone (hung rows: once rigctld runs again) |
# exit status
while read -r ending bound want; do
    [[ -z $only || $only == "$ending" ]] || continue
    dir="$work/$ending"
    mkdir -p "$dir/appdata/Telvik"
    rig_port=$(free_port)
    rigctld -m 1 -P RIG -T 127.0.0.1 -t "$rig_port" >"$dir/rigctld.txt" 2>&1 &
    rig_pid=$!
    wait_for 5.0 unkeyed || { echo "FAIL $ending: rigctld did not start"; failed=1; continue; }
    port="$dir/port" log="$dir/log"
    : >"$port"
    cat >"$dir/appdata/Telvik/settings.json" <<JSON
{
  "rev": 3,
  "ptt_port": "$port",
  "ptt_line": "Rts",
  "tx_port": "Com",
  "fsk_method": "Software",
  "fsk_line": "Rts",
  "rig": "Rigctld",
  "rig_tcp_port": $rig_port,
  "ptt_cat": true
}
JSON
    APPDATA="$dir/appdata" TELVIK_FAKE_PORT=$port TELVIK_FAKE_LOG=$log LD_PRELOAD=$shim \
        "$telvik" >"$dir/output.txt" 2>&1 &
    pid=$!
    problem= took=
    if ! wait_for 30.0 find_window; then
        echo "FAIL $ending: no window"; failed=1; kill -KILL "$pid"; continue
    fi
    xdotool windowfocus --sync "$wid" 2>/dev/null
    # F12 keys only once the window is connected to rigctld: asked again until it is.
    for _ in 1 2 3 4 5; do
        sleep 1
        key F12
        wait_for 4.0 keyed && break
    done
    if ! keyed; then
        echo "FAIL $ending: F12 never keyed the radio"; cat "$dir/output.txt"; failed=1
        kill -KILL "$pid"; continue
    fi
    sleep 0.5 # keying under way
    case $ending in
    close) "$tool" close "$wid" ;;
    escape)
        key Escape
        wait_for 3.0 unkeyed || problem="Escape left the radio keyed"
        "$tool" close "$wid" ;;
    sigterm) kill -TERM "$pid" ;;
    sigkill) kill -KILL "$pid" ;;
    abort) kill -ABRT "$pid" ;;
    hang_close)
        # rigctld frozen, then the close button: the window waits a bounded time, says so and
        # ends with status 1; the guardian releases the radio once rigctld runs again.
        kill -STOP "$rig_pid"
        sleep 0.3
        start=$(now)
        "$tool" close "$wid"
        wait_for 12.0 gone || problem="still running 12 s after the close"
        took="closed in $(since "$start") s"
        grep -q "PTT via CAT non confermato: la radio potrebbe essere ancora in trasmissione" \
            "$dir/output.txt" || problem="no message on the terminal"
        kill -CONT "$rig_pid" ;;
    hang_tx)
        # rigctld frozen while sending: the transmission ends by itself within 5 s (the FSK
        # port closes), and PTT goes off once rigctld runs again; then the close button.
        kill -STOP "$rig_pid"
        start=$(now)
        wait_for 8.0 port_closed || problem="the transmission went on 8 s into the hang"
        took="transmission ended $(since "$start") s into the hang"
        sleep 1
        kill -CONT "$rig_pid"
        wait_for "$bound" unkeyed || problem="radio keyed $bound s after rigctld came back"
        "$tool" close "$wid" ;;
    esac
    wait_for 15.0 gone || { problem="still running"; kill -KILL "$pid"; }
    wait "$pid" 2>/dev/null
    status=$?
    start=$(now)
    if ! wait_for "$bound" unkeyed; then
        problem="radio still keyed $bound s after the end"
    fi
    [[ -z $took ]] && took="t = 0 $(since "$start") s after the end"
    case $want in
    signal) ((status > 128)) || problem="${problem:-exit status $status, expected death by a signal}" ;;
    *) [[ $status == "$want" ]] || problem="${problem:-exit status $status, expected $want}" ;;
    esac
    verdict=ok
    [[ -n $problem ]] && verdict="FAIL: $problem"
    printf '%-10s status %-3s %-45s %s\n' "$ending" "$status" "$took" "$verdict"
    [[ $verdict == ok ]] || { failed=1; cat "$dir/output.txt"; }
    kill "$rig_pid" 2>/dev/null
    wait "$rig_pid" 2>/dev/null
    rig_pid=
done <<'ROWS'
close      2.0 0
escape     2.0 0
sigterm    2.0 signal
sigkill    2.0 signal
abort      2.0 signal
hang_close 3.0 1
hang_tx    3.0 0
ROWS
pid=
exit $failed
