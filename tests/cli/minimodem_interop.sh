#!/usr/bin/env bash
# Interop with minimodem, an RTTY modem written elsewhere: what telvik-cli sends minimodem must
# read exactly, and what minimodem sends (at 11025 and at 48000 Hz) telvik-cli must read exactly.
# Usage: minimodem_interop.sh TELVIK_CLI
set -euo pipefail
cli=$1
if ! command -v minimodem >/dev/null; then
    echo "minimodem non installato: test saltato (apt-get install minimodem)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Letters, figures common to the US and ITA2 tables, case changes and line ends.
text=$'CQ CQ DE IK2ABC IK2ABC PSE K\nTHE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789\nRST 599 5NN QTH ROMA, 73 - GM.\n'
printf '%s' "$text" >"$work/expected.txt"
failed=0

check() { # name, file with what was decoded
    if cmp -s "$work/expected.txt" "$2"; then
        echo "ok: $1"
    else
        echo "DIVERSO: $1"
        diff <(od -c "$work/expected.txt") <(od -c "$2") || true
        failed=1
    fi
}

# Tones: minimodem's -M and -S name the frequencies of the Mark and the Space bits. Reversed
# polarity sends Mark on the upper tone.
for mode in normal reverse; do
    if [[ $mode == normal ]]; then
        ours=(); theirs=(-M 2125 -S 2295)
    else
        ours=(--reverse); theirs=(-M 2295 -S 2125)
    fi

    "$cli" encode "${ours[@]}" -o "$work/telvik.wav" "$text"
    # minimodem ends lines with CR LF: the CR is what we send before each line feed.
    minimodem --rx -q -f "$work/telvik.wav" "${theirs[@]}" rtty | tr -d '\r' >"$work/got.txt"
    check "telvik-cli encode ($mode) -> minimodem --rx" "$work/got.txt"

    for rate in 11025 48000; do
        printf '%s' "$text" |
            minimodem --tx -q -f "$work/mm_$rate.wav" -R "$rate" "${theirs[@]}" rtty
        "$cli" decode "${ours[@]}" "$work/mm_$rate.wav" >"$work/got.txt"
        check "minimodem --tx $rate Hz ($mode) -> telvik-cli decode" "$work/got.txt"
    done
done
exit $failed
