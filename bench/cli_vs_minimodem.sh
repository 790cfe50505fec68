#!/usr/bin/env bash
# Decoding speed of telvik-cli against minimodem on the same ten-minute RTTY recordings: one
# at 11025 Hz made by telvik-cli encode, one at 48000 Hz made by minimodem --tx. Prints the
# median wall time of each decoder and the ratio telvik-cli / minimodem (below 1: faster).
# Usage: bench/cli_vs_minimodem.sh [TELVIK_CLI] [RUNS]   (needs minimodem and hyperfine)
set -euo pipefail
cli=${1:-build/src/cli/telvik-cli}
runs=${2:-10}
for tool in minimodem hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "manca $tool (apt-get install $tool)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# About ten minutes on the air: 3160 characters, with the shifts and CR LF they need.
python3 - >"$work/text.txt" <<'PY'
line = "CQ CQ DE IK2ABC IK2ABC PSE K RST 599 QTH ROMA 73 0123456789\n"
text = ""
while len(text) < 3160:
    text += line
print(text[:3160], end="")
PY
"$cli" encode -o "$work/telvik_11025.wav" <"$work/text.txt"
minimodem --tx -q -f "$work/minimodem_48000.wav" -R 48000 -M 2125 -S 2295 rtty <"$work/text.txt"

for file in telvik_11025 minimodem_48000; do
    wav="$work/$file.wav"
    # A speed figure counts only for a decoder that read the text back.
    "$cli" decode "$wav" | cmp -s - "$work/text.txt" ||
        echo "attenzione: telvik-cli non ha decodificato $file esattamente" >&2
    minimodem --rx -q -f "$wav" -M 2125 -S 2295 rtty | tr -d '\r' | cmp -s - "$work/text.txt" ||
        echo "attenzione: minimodem non ha decodificato $file esattamente" >&2
    seconds=$(python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(round(w.getnframes()/w.getframerate()))" "$wav")
    hyperfine --runs "$runs" --warmup 1 --style basic --export-json "$work/$file.json" \
        -n telvik-cli "$cli decode $wav" \
        -n minimodem "minimodem --rx -q -f $wav -M 2125 -S 2295 rtty" >&2
    python3 - "$work/$file.json" "$file" "$seconds" <<'PY'
import json, sys
results = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
t, m = results["telvik-cli"], results["minimodem"]
print(f"{sys.argv[2]} ({sys.argv[3]} s of audio): telvik-cli {t:.3f} s, minimodem {m:.3f} s, "
      f"ratio telvik-cli/minimodem {t / m:.2f}")
PY
done
