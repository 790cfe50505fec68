#!/usr/bin/env bash
# Every way of ending the real window while it transmits, for each PTT polarity and FSK
# method: what the PTT and FSK lines are once the process (and the port's guardian) has gone,
# and who put them at rest. The serial port is a file made a port by the preloaded shim, which
# records every line call (tests/ptt/fake_serial_shim.cpp).
#   endings_test.sh TELVIK E2E_TOOL SHIM WORKDIR [sound CONFIG]
# With "sound", only the row that needs a sound server, in one configuration: AFSK sent to it
# and the server killed (run it under tests/support/with_sound_server.sh, once per
# configuration). Exit 77 (skipped) without Xvfb or xdotool.
set -u
telvik=$1 tool=$2 shim=$3 work=$4 only=${5:-} only_config=${6:-}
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
# ending | configs | who rests the lines | configs that also record the demonstration
# The orderly endings share one path, so they spread over the configurations; the endings whose
# path depends on the polarity and the method (a lost display, SIGKILL, a crash) run them all.
while read -r ending configs by record; do
    if [[ $only == sound ]]; then
        [[ $ending == sound ]] || continue
        configs=$only_config
    else
        [[ $ending != sound ]] || continue
    fi
    for config in $(echo "$configs" | fold -w1); do
        run=$((run + 1))
        dir="$work/$run-$ending-$config"
        mkdir -p "$dir/appdata/Telvik"
        port="$dir/port" log="$dir/log"
        : >"$port"
        read -r pline pinv method fline finv <<<"${CONFIG[$config]}"
        tx_port=Com
        [[ $ending == sound ]] && tx_port=Sound
        cat >"$dir/appdata/Telvik/settings.json" <<JSON
{
  "rev": 3,
  "ptt_port": "$port",
  "ptt_line": "$pline",
  "ptt_invert": $pinv,
  "tx_port": "$tx_port",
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
        problem=
        if ! wait_for 30 find_window; then
            echo "FAIL $row: no window"; failed=1; kill -KILL "$pid"; continue
        fi
        xdotool windowfocus --sync "$wid" 2>/dev/null
        sleep 0.3
        recording=
        if [[ $record == *$config* ]]; then
            # The demonstration recorded through the save dialog, for a few header updates.
            recording="$dir/recording.wav"
            sleep 1
            click file_menu; sleep 0.4; click file_record
            if dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Salva$' | head -n1); then
                sleep 0.5
                xdotool windowfocus --sync "$dialog"
                xdotool key ctrl+a; sleep 0.2
                xdotool type --delay 20 "$recording"; sleep 0.3
                xdotool key Return
            else
                problem="no save dialog"
            fi
            sleep 0.5
            xdotool windowfocus --sync "$wid" 2>/dev/null
            sleep 0.5
            click demo
            sleep 2.5
        fi
        key F12
        if ! wait_for 10 keyed; then
            echo "FAIL $row: F12 never keyed PTT"; cat "$log" 2>/dev/null; failed=1
            kill -KILL "$pid"; continue
        fi
        sleep 0.3 # keying under way
        case $ending in
        close) "$tool" close "$wid" ;;
        esci) click file_menu; sleep 0.4; click file_quit ;;
        escape)
            key Escape
            wait_for 5 unkeyed || problem="Escape left PTT keyed"
            "$tool" close "$wid" ;;
        sigterm) kill -TERM "$pid" ;;
        sigint) kill -INT "$pid" ;;
        sighup) kill -HUP "$pid" ;;
        huge)
            # A valid WAV header claiming 4 GiB of samples (a sparse file): refused with a
            # message while the transmission goes on; then the close button.
            printf 'RIFF\x24\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x01\0\x11\x2b\0\0\x22\x56\0\0\x02\0\x10\0data\0\xff\xff\xff' >"$dir/huge.wav"
            truncate -s $((0xffffff00 + 44)) "$dir/huge.wav"
            click file_menu; sleep 0.4; click file_open
            if dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Apri$' | head -n1); then
                sleep 0.5
                xdotool windowfocus --sync "$dialog"
                xdotool key ctrl+l; sleep 0.3
                xdotool type --delay 20 "$dir/huge.wav"; sleep 0.3
                xdotool key Return
                sleep 2
            else
                problem="no dialog"
            fi
            gone && problem="ended by the file"
            keyed || problem="the file ended the transmission"
            "$tool" close "$wid" ;;
        sound)
            # The output lost while sending: the transmission ends at once with PTT off, and
            # the window stays; then the close button.
            kill "$TELVIK_TEST_SOUND_SERVER_PID"
            wait_for 10 unkeyed || problem="PTT still keyed 10 s after the sound server went"
            gone && problem="the window ended with the sound server"
            "$tool" close "$wid" ;;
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
        if [[ -n $problem ]]; then
            verdict="FAIL: $problem"
        elif ! ptt_off "$config" "$lines"; then
            verdict="FAIL: PTT left keyed"
        elif ! fsk_at_rest "$config" "$lines"; then
            verdict="FAIL: FSK line not at Mark"
        elif [[ $who != "$by" ]]; then
            verdict="FAIL: put at rest by $who, expected $by"
        elif [[ -n $recording ]]; then
            # Completed: the header counts every byte of audio that reached the file.
            size=$(stat -c %s "$recording" 2>/dev/null || echo 0)
            data=$(od -An -t u4 -j 40 -N 4 "$recording" 2>/dev/null | tr -d ' ')
            if ((size <= 44)) || [[ $data != $((size - 44)) ]]; then
                verdict="FAIL: recording of $size bytes, its header counts ${data:-nothing}"
            else
                verdict="ok, recording of $((size - 44)) audio bytes complete"
            fi
        fi
        printf '%-8s %s  RTS DTR BREAK = %s  by %-8s %s\n' "$ending" "$config" "$lines" "$who" "$verdict"
        [[ $verdict == ok* ]] || { failed=1; cat "$log"; cat "$dir/output.txt"; }
    done
done <<'ROWS'
close   A    app      -
esci    B    app      -
escape  C    app      -
sigterm AD   app      A
sigint  B    app      -
sighup  C    app      -
display ABCD app      A
huge    D    app      -
sigkill ABCD guardian -
abort   ABCD release  -
sound   AD   app      -
ROWS
pid=
((run > 0)) || { echo "FAIL: no row ran"; exit 1; }
exit $failed
