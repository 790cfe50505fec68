#!/usr/bin/env bash
# A process that keyed PTT and was killed with SIGKILL (nothing of it runs afterwards): how the
# port is left, per polarity, with and without the guardian. The port is a file made a serial
# port by the preloaded shim, which records every line call.
#   hang_up_test.sh PORT_HOLDER SHIM GUARD WORKDIR
set -u
holder=$1 shim=$2 guard=$3 work=$4
. "$(dirname "$0")/lines_after.sh"
rm -rf "$work" && mkdir -p "$work"
failed=0
# invert guardian | RTS afterwards (PTT on RTS) | why
while read -r invert use_guard want why; do
    # One output file per row, made before the holder starts: a shared one could still show the
    # previous row's "keyed" while the new holder has not opened the port yet.
    port="$work/port-$invert-$use_guard" log="$work/log-$invert-$use_guard"
    out="$work/out-$invert-$use_guard"
    : >"$port"
    : >"$out"
    g=
    [[ $use_guard == 1 ]] && g=$guard
    TELVIK_FAKE_PORT=$port TELVIK_FAKE_LOG=$log LD_PRELOAD=$shim \
        "$holder" "$port" "$invert" $g >"$out" 2>&1 &
    pid=$!
    for _ in $(seq 600); do grep -q keyed "$out" && break; sleep 0.05; done
    grep -q keyed "$out" || { echo "FAIL: never keyed: $(cat "$out")"; failed=1; continue; }
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    # The guardian ends by itself, closing the port, once it has seen the holder go.
    if [[ $use_guard == 1 ]]; then
        for _ in $(seq 600); do
            grep -v "^$pid " "$log" | grep -q " close$" && break
            sleep 0.05
        done
    fi
    read -r rts _ _ < <(lines_after "$log")
    if [[ $rts != "$want" ]]; then
        echo "FAIL: invert $invert guardian $use_guard: RTS $rts, expected $want ($why)"
        cat "$log"
        failed=1
    else
        echo "ok: invert $invert guardian $use_guard: RTS $rts ($why)"
    fi
done <<'ROWS'
0 0 0 the kernel's hang-up drops active-high PTT
0 1 0 the guardian rests the line, then the hang-up drops it
1 1 1 the guardian holds inverted PTT at its off level
1 0 0 nothing acts: inverted PTT stays keyed (RTS cleared); the guardian is what covers it
ROWS
# A real port: opening it again raises RTS and DTR, so only /proc/tty/driver/serial (for a
# UART) or a loop-back plug shows what the last close left. The system console's port is
# never touched, and it is the only one on the machines this runs on so far.
console=$(sed -n 's/.*console=\(tty[A-Za-z]*[0-9]*\).*/\1/p' /proc/cmdline 2>/dev/null)
echo "note: no real serial port tried (${console:-no} console port left alone)"
exit $failed
