#!/usr/bin/env bash
# Drives the GTK file dialogs on a virtual display with xdotool: a save dialog accepted with its
# suggested name, an open dialog given a typed path, a cancelled one, and no display at all.
# The dialogs run in an Italian locale (built here when the system has none), which GTK must
# not impose on the program's number formatting.
#   gtk_dialogs_test.sh PROBE
# Exits 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail
probe=$(realpath "$1")
for tool in Xvfb xdotool timeout; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing" >&2; exit 77; }
done
if [[ -z ${TELVIK_IN_XVFB:-} ]]; then
    export TELVIK_IN_XVFB=1 GSETTINGS_BACKEND=memory GTK_USE_PORTAL=0 NO_AT_BRIDGE=1
    exec timeout 120 "$(dirname "$0")/../support/with_display.sh" -s 1280x800x24 "$0" "$@"
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
fail=0
mkdir -p "$dir/locale"
if localedef -i it_IT -f UTF-8 "$dir/locale/it_IT.UTF-8" >/dev/null 2>&1 ||
    [[ -d $dir/locale/it_IT.UTF-8 ]]; then
    export LOCPATH=$dir/locale
fi
export LANG=it_IT.UTF-8 LC_ALL=
check() { # name expected actual
    if [[ $2 == "$3" ]]; then echo "ok: $1"; else echo "FAIL: $1: expected '$2', got '$3'" >&2; fail=1; fi
}

# Runs the probe in the background, waits for its dialog, sends keys, prints the answer.
drive() { # title keys... -- probe arguments...
    local title=$1
    shift
    local keys=()
    while [[ $1 != -- ]]; do keys+=("$1"); shift; done
    shift
    "$probe" "$@" >"$dir/out" 2>"$dir/err" &
    local pid=$!
    local win
    win=$(timeout 20 xdotool search --sync --onlyvisible --name "^$title\$" | head -n1) || true
    if [[ -z $win ]]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        cat "$dir/err" >&2
        echo "(no dialog)"
        return
    fi
    sleep 0.5 # the dialog fills its folder view before it takes keys
    xdotool windowfocus --sync "$win"
    for k in "${keys[@]}"; do
        if [[ $k == type:* ]]; then
            xdotool type --delay 20 "${k#type:}"
        else
            xdotool key --delay 50 "$k"
        fi
        sleep 0.3
    done
    wait "$pid" || true
    head -n1 "$dir/out"
    sed -n '2,3p' "$dir/out" >"$dir/numbers"
}

check "save with the suggested name" "$dir/registro.adi" \
    "$(drive Salva Return -- save ADIF adi registro.adi)"
if [[ $(sed -n 2p "$dir/numbers") == "1,5" ]]; then
    check "decimal point kept in an Italian locale" "1.5" "$(sed -n 1p "$dir/numbers")"
else
    echo "note: no Italian locale here; the decimal point check says nothing"
fi

touch "$dir/prova.wav"
check "open a typed path" "$dir/prova.wav" \
    "$(drive Apri ctrl+l "type:$dir/prova.wav" Return -- open 'Registrazione WAV' wav)"

check "cancelled" "(annullato)" "$(drive Salva Escape -- save Testo txt ricevuto.txt)"

check "no display" "(annullato)" "$(env -u DISPLAY -u WAYLAND_DISPLAY "$probe" open WAV wav | head -n1)"

exit $fail
