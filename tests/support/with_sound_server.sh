#!/usr/bin/env bash
# Runs a command (the arguments) against a private sound server: a null sink as the default
# sink, its monitor as the default source. Exits 77 (skipped) only when no server can run here.
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
skip() { echo "SKIP: $*" >&2; exit 77; }

for tool in pulseaudio pactl pacat parec timeout; do
    command -v "$tool" >/dev/null || skip "$tool is missing (packages pulseaudio pulseaudio-utils)"
done
compgen -G "/usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so" >/dev/null ||
    skip "the ALSA plug-in for the sound server is missing (package libasound2-plugins)"

dir=$(mktemp -d)
pid=
cleanup() {
    if [[ -n $pid ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$dir"
}
trap cleanup EXIT

cat >"$dir/pa.pa" <<PA
load-module module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1
load-module module-null-sink sink_name=rtty_null rate=48000 channels=2
set-default-sink rtty_null
set-default-source rtty_null.monitor
PA
echo "autospawn = no" >"$dir/client.conf"

# Keep the server and its clients away from the user's own configuration and sessions.
export HOME=$dir XDG_RUNTIME_DIR=$dir XDG_CONFIG_HOME=$dir/config PULSE_CLIENTCONFIG=$dir/client.conf
pulseaudio -n -F "$dir/pa.pa" --exit-idle-time=-1 --daemonize=no --log-target="file:$dir/pa.log" &
pid=$!
export PULSE_SERVER=unix:$dir/pulse.sock
# A test may end the server itself, to see what a client does when it goes away.
export TELVIK_TEST_SOUND_SERVER_PID=$pid

for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid" 2>/dev/null || true
        pid=
        cat "$dir/pa.log" >&2 2>/dev/null || true
        skip "the sound server cannot run on this machine (its log is above)"
    fi
    sleep 0.1
done
pactl info >/dev/null || { cat "$dir/pa.log" >&2 2>/dev/null; echo "the sound server does not answer" >&2; exit 1; }

"$@"
