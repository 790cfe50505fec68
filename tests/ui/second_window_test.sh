#!/usr/bin/env bash
# A second window on a data folder that another one holds says so and ends at once, before it
# opens any window, and leaves the folder as it was; the ADIF export still reads the log. A
# temporary file left by a killed save is removed by the next window that starts.
#   second_window_test.sh TELVIK TELVIK_CLI
# Exit 77 (skipped) without flock(1).
set -u
telvik=$1 cli=$2
command -v flock >/dev/null 2>&1 || { echo "flock not installed: skipped"; exit 77; }
root=$(mktemp -d)
holder=
cleanup() {
    [[ -n $holder ]] && kill "$holder" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

data=$root/Telvik
mkdir -p "$data"
printf '[]' >"$data/log.json"
# The first window, as far as the lock goes: a process holding the folder (the lock is on the
# descriptor the sleeping process keeps, so ending it by its PID frees the folder).
(exec 9<"$data" && flock 9 && exec sleep 600) >/dev/null 2>&1 &
holder=$!
for _ in $(seq 600); do
    flock -n "$data" true 2>/dev/null || break
    sleep 0.05
done
flock -n "$data" true 2>/dev/null && fail "the holder did not take the lock"

before=$(ls -A "$data")
# No display: the message goes to standard error only, and no window may be tried.
out=$(APPDATA=$root DISPLAY= WAYLAND_DISPLAY= timeout 20 "$telvik" 2>&1)
code=$?
[[ $code == 1 ]] || fail "exit status $code, expected 1: $out"
[[ $out == *"Telvik è già aperto con questa cartella dati"* ]] || fail "message missing: $out"
[[ $(ls -A "$data") == "$before" ]] || fail "the data folder changed"
APPDATA=$root "$cli" adif >"$root/out.adi" || fail "telvik-cli adif failed while the folder is held"
grep -q "<EOH>" "$root/out.adi" || fail "no ADIF header"

# On a display the refusal is a message box, which the first SIGTERM ends as it would end the
# window: the process ends by that signal (a second one would cut it short anyway).
if command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$root/display" \
        >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 600); do [[ -s $root/display ]] && break; sleep 0.05; done
    display=:$(cat "$root/display")
    APPDATA=$root DISPLAY=$display GSETTINGS_BACKEND=memory "$telvik" >"$root/box.txt" 2>&1 &
    boxed=$!
    shown=
    for _ in $(seq 400); do
        DISPLAY=$display xdotool search --onlyvisible --name '^Telvik$' >/dev/null 2>&1 &&
            { shown=1; break; }
        sleep 0.05
    done
    [[ -n $shown ]] || { kill -KILL "$boxed" "$xvfb"; fail "no message box: $(cat "$root/box.txt")"; }
    kill -TERM "$boxed"
    ended=
    for _ in $(seq 200); do kill -0 "$boxed" 2>/dev/null || { ended=1; break; }; sleep 0.05; done
    [[ -n $ended ]] || { kill -KILL "$boxed" "$xvfb"; fail "the message box outlived SIGTERM"; }
    wait "$boxed"
    code=$?
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null
    [[ $code == 143 ]] || fail "after SIGTERM the exit status is $code, expected 143"
    [[ $(ls -A "$data") == "$before" ]] || fail "the data folder changed"
fi

# The folder free again: the window gets past the lock (and then fails for want of a display),
# having removed the half-written temporary of a save that was killed.
kill "$holder"
wait "$holder" 2>/dev/null
holder=
gone=$(sh -c 'echo $$')
printf 'half' >"$data/.log.json.tmp-$gone-0"
out=$(APPDATA=$root DISPLAY= WAYLAND_DISPLAY= timeout 20 "$telvik" 2>&1)
[[ $out != *"già aperto"* ]] || fail "refused although the folder is free: $out"
[[ ! -e $data/.log.json.tmp-$gone-0 ]] || fail "stale temporary left"
[[ -e $data/log.json ]] || fail "the log went away"
echo "ok"
