#!/usr/bin/env bash
# Every way of ending the real window while it transmits, for each PTT polarity and FSK
# method: what the PTT and FSK lines are once the process (and the port's guardian) has gone,
# and who put them at rest. The serial port is a file made a port by the preloaded shim, which
# records every line call (tests/ptt/fake_serial_shim.cpp).
#   endings_test.sh TELVIK E2E_TOOL SHIM WORKDIR
# Exit 77 (skipped) without Xvfb or xdotool.
set -u
telvik=$1 tool=$2 shim=$3 work=$4
for cmd in Xvfb xdotool; do
    command -v "$cmd" >/dev/null 2>&1 || { echo "$cmd not installed: skipped"; exit 77; }
done
. "$(dirname "$0")/../ptt/lines_after.sh"
export LP_NUM_THREADS=2 GSETTINGS_BACKEND=memory
ulimit -c 0 # the abort row needs no core file
rm -rf "$work" && mkdir -p "$work"

xvfb_pid= display= pid=
start_display() {
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -noreset -nolisten tcp 3>"$work/display" \
        >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 600); do [[ -s $work/display ]] && break; sleep 0.05; done
    display=:$(cat "$work/display")
    : >"$work/display"
}
stop_display() {
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
}
trap '[[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null; stop_display' EXIT
start_display
export DISPLAY=$display

APPDATA="$work/tool-appdata" "$tool" places >"$work/places.txt" || { echo "FAIL: places"; exit 1; }
declare -A X Y
while read -r name x y; do X[$name]=$x Y[$name]=$y; done <"$work/places.txt"

# The lines as they are now: the levels last set, hang-up not yet applied.
lines_now() { sed '/ hupcl /d' "$1" >"$1.now" && lines_after "$1.now"; }

# config: PTT line, PTT inverted, FSK method, FSK line, FSK inverted
declare -A CONFIG=(
    [A]="Rts false Software Dtr false"
    [B]="Rts true Software TxD true"
    [C]="Both false Uart TxD false"
    [D]="Dtr true Uart TxD false"
)

# Whether PTT is off in "RTS DTR BREAK" for config $1.
ptt_off() {
    local line invert _m _l _i rts dtr
    read -r line invert _m _l _i <<<"${CONFIG[$1]}"
    read -r rts dtr _ <<<"$2"
    local off=0
    [[ $invert == true ]] && off=1
    case $line in
    Rts) [[ $rts == "$off" ]] ;;
    Dtr) [[ $dtr == "$off" ]] ;;
    Both) [[ $rts == "$off" && $dtr == "$off" ]] ;;
    esac
}
# Whether the FSK line rests at Mark in "RTS DTR BREAK", or was dropped by the hang-up.
fsk_at_rest() {
    local _p _pi method fline finvert rts dtr brk
    read -r _p _pi method fline finvert <<<"${CONFIG[$1]}"
    read -r rts dtr brk <<<"$2"
    local mark=0
    [[ $finvert == true ]] && mark=1
    case $fline in
    TxD) [[ $brk == "$mark" ]] ;;
    Rts) [[ $rts == "$mark" || $rts == 0 ]] ;;
    Dtr) [[ $dtr == "$mark" || $dtr == 0 ]] ;;
    esac
}

wait_for() { # seconds, command...
    local end=$((SECONDS + $1))
    shift
    until "$@" 2>/dev/null; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}
find_window() { wid=$(xdotool search --onlyvisible --name '^Telvik$' | head -n1) && [[ -n $wid ]]; }
keyed() { [[ -s $log ]] && ! ptt_off "$config" "$(lines_now "$log")"; }
unkeyed() { [[ -s $log ]] && ptt_off "$config" "$(lines_now "$log")"; }
gone() { ! kill -0 "$pid" 2>/dev/null; }
key() { xdotool keydown "$1"; sleep 0.1; xdotool keyup "$1"; }
click() {
    xdotool mousemove --window "$wid" "${X[$1]}" "${Y[$1]}"
    sleep 0.15
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
}
# Who put the lines at rest last: telvik closing the port (app: also on a lost display, whose
# handler ends the transmission before the process ends), telvik's emergency release
# (release), or the guardian.
rested_by() {
    local last
    last=$(grep -E ' (nxcl|close)$' "$log" | tail -n 2 | tr '\n' ' ')
    if grep -q "^$pid nxcl" "$log"; then
        if grep -E "^$pid close$" "$log" | tail -n1 | grep -q . && [[ $last == *"$pid nxcl $pid close"* ]]; then
            echo app
        else
            echo release
        fi
    elif grep -E ' nxcl$' "$log" | grep -vq "^$pid "; then
        echo guardian
    else
        echo nobody
    fi
}

failed=0
run=0
# ending | configs | who rests the lines
while read -r ending configs by; do
    for config in $(echo "$configs" | fold -w1); do
        run=$((run + 1))
        dir="$work/$run-$ending-$config"
        mkdir -p "$dir/appdata/Telvik"
        port="$dir/port" log="$dir/log"
        : >"$port"
        read -r pline pinv method fline finv <<<"${CONFIG[$config]}"
        cat >"$dir/appdata/Telvik/settings.json" <<JSON
{
  "rev": 3,
  "ptt_port": "$port",
  "ptt_line": "$pline",
  "ptt_invert": $pinv,
  "tx_port": "Com",
  "fsk_method": "$method",
  "fsk_line": "$fline",
  "fsk_invert": $finv
}
JSON
        if [[ $ending == display ]]; then
            saved_pid=$xvfb_pid saved_display=$display
            start_display
            export DISPLAY=$display
        fi
        APPDATA="$dir/appdata" TELVIK_FAKE_PORT=$port TELVIK_FAKE_LOG=$log LD_PRELOAD=$shim \
            "$telvik" >"$dir/output.txt" 2>&1 &
        pid=$!
        row="$ending $config"
        if ! wait_for 30 find_window; then
            echo "FAIL $row: no window"; failed=1; kill -KILL "$pid"; continue
        fi
        xdotool windowfocus --sync "$wid" 2>/dev/null
        sleep 0.3
        key F12
        if ! wait_for 10 keyed; then
            echo "FAIL $row: F12 never keyed PTT"; cat "$log" 2>/dev/null; failed=1
            kill -KILL "$pid"; continue
        fi
        sleep 0.3 # keying under way
        after_escape=
        case $ending in
        close) "$tool" close "$wid" ;;
        esci) click file_menu; sleep 0.4; click file_quit ;;
        escape)
            key Escape
            wait_for 5 unkeyed || after_escape=keyed
            "$tool" close "$wid" ;;
        sigterm) kill -TERM "$pid" ;;
        sigint) kill -INT "$pid" ;;
        sighup) kill -HUP "$pid" ;;
        sigkill) kill -KILL "$pid" ;;
        abort) kill -ABRT "$pid" ;;
        display) stop_display ;;
        esac
        wait_for 15 gone || { echo "FAIL $row: still running"; failed=1; kill -KILL "$pid"; }
        wait "$pid" 2>/dev/null
        # The guardian ends by itself once the port's owner has gone.
        wait_for 5 grep -Eq '^[0-9]+ close$' <(grep -v "^$pid " "$log")
        if [[ $ending == display ]]; then
            xvfb_pid=$saved_pid display=$saved_display
            export DISPLAY=$display
        fi
        lines=$(lines_after "$log")
        who=$(rested_by)
        verdict=ok
        if [[ -n $after_escape ]] || ! ptt_off "$config" "$lines"; then
            verdict="FAIL: PTT left keyed"
        elif ! fsk_at_rest "$config" "$lines"; then
            verdict="FAIL: FSK line not at Mark"
        elif [[ $who != "$by" ]]; then
            verdict="FAIL: put at rest by $who, expected $by"
        fi
        printf '%-8s %s  RTS DTR BREAK = %s  by %-8s %s\n' "$ending" "$config" "$lines" "$who" "$verdict"
        [[ $verdict == ok ]] || { failed=1; cat "$log"; cat "$dir/output.txt"; }
    done
done <<'ROWS'
close   AD   app
esci    AD   app
escape  AD   app
sigterm ABCD app
sigint  AD   app
sighup  AD   app
display ABCD app
sigkill ABCD guardian
abort   ABCD release
ROWS
pid=
exit $failed
