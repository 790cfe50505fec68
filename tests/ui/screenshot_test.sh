#!/usr/bin/env bash
# A screenshot run of the real window on a virtual display: it must end by itself, write a
# 1360 x 860 picture of the demonstration and leave the data folder alone.
#   screenshot_test.sh TELVIK PROBE WORKDIR
# Exit 77 (skipped) without Xvfb.
set -u
telvik=$1 probe=$2 work=$3
command -v Xvfb >/dev/null 2>&1 || { echo "Xvfb not installed: skipped"; exit 77; }

rm -rf "$work"
mkdir -p "$work/appdata"
picture="$work/new folder/picture.png"
export APPDATA="$work/appdata" LP_NUM_THREADS=2 GSETTINGS_BACKEND=memory

timeout 120 "$(dirname "$0")/../support/with_display.sh" "$telvik" --screenshot "$picture"
status=$?
if [[ $status -ne 0 ]]; then
    echo "telvik --screenshot ended with status $status"
    exit 1
fi
[[ -f "$picture" ]] || { echo "no picture at $picture"; exit 1; }
"$probe" "$picture" || exit 1
leftovers=$(find "$work/appdata" -type f)
if [[ -n "$leftovers" ]]; then
    echo "a screenshot run wrote to the data folder: $leftovers"
    exit 1
fi

# A picture that cannot be written is a failure with the reason, not a silent success.
out=$(timeout 120 "$(dirname "$0")/../support/with_display.sh" "$telvik" --screenshot /proc/x.png 2>&1)
status=$?
[[ $status == 1 ]] || { echo "an unwritable picture ended with status $status: $out"; exit 1; }
[[ $out == *"telvik: impossibile scrivere /proc/x.png: "* ]] || { echo "no reason given: $out"; exit 1; }
echo "picture ok: $picture"
