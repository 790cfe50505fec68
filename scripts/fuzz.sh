#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan and runs each for a fixed time on a
# copy of its seed corpus (fuzz/corpus/<target>), all three side by side. Fails on any finding;
# the crashing input is kept in build-fuzz/run/<target>/.
# Usage: scripts/fuzz.sh [--build-only | --run-only] [SECONDS]   (default 60 per target;
# --run-only: the targets as the last build left them)
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0 run_only=0
case ${1:-} in
--build-only) build_only=1 && shift ;;
--run-only) run_only=1 && shift ;;
esac
seconds=${1:-60}
targets=(fuzz_settings fuzz_log fuzz_wav)
declare -A dicts=([fuzz_settings]=fuzz/dict/json.dict [fuzz_log]=fuzz/dict/json.dict
                  [fuzz_wav]=fuzz/dict/wav.dict)

if [[ $run_only -eq 0 ]]; then
    CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        -DTELVIK_FUZZ=ON -DTELVIK_GUI=OFF -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF \
        -DTELVIK_SANITIZE=address,undefined >/dev/null
    cmake --build build-fuzz --target "${targets[@]}"
fi
[[ $build_only -eq 1 ]] && exit 0

run=build-fuzz/run
rm -rf "$run"
declare -A pids
for t in "${targets[@]}"; do
    mkdir -p "$run/$t/corpus"
    cp fuzz/corpus/"$t"/* "$run/$t/corpus/"
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -dict="${dicts[$t]}" -artifact_prefix="$run/$t/" -print_final_stats=1 \
        "$run/$t/corpus" >"$run/$t/output.txt" 2>&1 &
    pids[$t]=$!
done

failed=0
for t in "${targets[@]}"; do
    if wait "${pids[$t]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$run/$t/output.txt" | grep -o '[0-9]*$' || true)
        echo "$t: nessun problema in ${runs:-?} esecuzioni" >&2
    else
        echo "$t: PROBLEMA TROVATO (input in $run/$t/)" >&2
        tail -n 40 "$run/$t/output.txt" >&2
        failed=1
    fi
done
exit "$failed"
