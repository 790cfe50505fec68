# What the end-to-end scenarios of the real window share; sourced by them once `telvik`, `tool`
# and `work` are set. `click_pause` is how long a click waits after the button comes up.

# Skips (exit 77) without Xvfb or xdotool; runs the calling script again on a virtual display of
# its own; there makes the work folder afresh (`data` is the window's data folder). Call as
# `e2e_begin "$@"`.
e2e_begin() {
    local cmd
    for cmd in Xvfb xdotool; do
        command -v "$cmd" >/dev/null 2>&1 || { echo "$cmd not installed: skipped"; exit 77; }
    done
    export LP_NUM_THREADS=2 GSETTINGS_BACKEND=memory
    if [[ -z ${E2E_INSIDE:-} ]]; then
        E2E_INSIDE=1 exec timeout 120 "$(dirname "$0")/../support/with_display.sh" "$0" "$@"
    fi
    rm -rf "$work"
    mkdir -p "$work/appdata" "$work/tool-appdata" "$work/shots"
    data="$work/appdata/Telvik"
}

# Starts the window on the work folder's data (`pid`), waits for it to show (`wid`) and gives it
# the keyboard.
find_window() { wid=$(xdotool search --onlyvisible --name '^Telvik$' | head -n1) && [[ -n $wid ]]; }
open_window() {
    APPDATA="$work/appdata" "$telvik" 2>"$work/stderr.txt" &
    pid=$!
    wait_for 20 find_window || fail "no window"
    xdotool windowfocus --sync "$wid"
    sleep 1.5
}

# The TX/RX button's fill ("r g b"): green receiving, red transmitting.
fill_is() {
    local got
    got=$("$tool" pixel "$wid" "${X[txrx_fill]}" "${Y[txrx_fill]}")
    [[ $got == "$1" ]] || { echo "TX/RX button fill $got, expected $1"; return 1; }
}

fail() {
    echo "FAIL: $*"
    [[ -n $wid ]] && "$tool" grab "$wid" "$work/shots/failure.png"
    exit 1
}

# Where the controls are: the tool draws the same window headless, with a data folder of its
# own, and prints one "name x y" a line (the command names the scenario's states).
declare -A X Y
read_places() {
    APPDATA="$work/tool-appdata" "$tool" "$1" >"$work/places.txt" || { echo "FAIL: places"; exit 1; }
    local name x y
    while read -r name x y; do
        X[$name]=$x
        Y[$name]=$y
    done <"$work/places.txt"
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    local limit=$1
    shift
    local end=$((SECONDS + limit))
    until "$@" 2>/dev/null; do
        ((SECONDS < end)) || return 1
        sleep 0.25
    done
}
click() {
    xdotool mousemove --window "$wid" "${X[$1]}" "${Y[$1]}"
    sleep 0.15
    xdotool mousedown 1
    sleep 0.1
    xdotool mouseup 1
    sleep "${click_pause:-0.3}"
}
key() {
    xdotool keydown "$1"
    sleep 0.1
    xdotool keyup "$1"
    sleep 0.3
}
shot() { "$tool" grab "$wid" "$work/shots/$1.png" || fail "picture $1"; }
file_has() { grep -q -- "$2" "$1"; }
