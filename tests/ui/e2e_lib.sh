# What the end-to-end scenarios of the real window share; sourced by them once `tool`, `work`
# and `wid` are set. `click_pause` is how long a click waits after the button comes up.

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
