#!/usr/bin/env bash
# Checks the sources (formatting, layering), builds Telvik and runs every test: the suite, the
# suite again under ASan+UBSan, the threaded tests under TSan, and each fuzz target for a short
# time. The benchmarks are not built here (`cmake --build build --target bench`).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
jobs=$(nproc)
started=$SECONDS
stage_start=$SECONDS
stage() { # NAME: ends the stage before it with its time, starts the next
    [[ -n ${stage_name:-} ]] && echo "   ($stage_name: $((SECONDS - stage_start)) s)" >&2
    stage_name=$1 stage_start=$SECONDS
    [[ -n $1 ]] && echo "== $1" >&2
    return 0
}

stage "formatting and layering of the sources"
scripts/check_sources.sh

stage "build and test"
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build --output-on-failure -j "$jobs"

stage "address and undefined-behaviour sanitizers"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTELVIK_GUI=OFF -DTELVIK_BENCH=OFF \
    -DTELVIK_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "thread sanitizer on the threaded tests"
scripts/tsan.sh

if [[ -x scripts/fuzz.sh ]]; then
    stage "fuzzing"
    scripts/fuzz.sh
fi
stage ""
echo "Tutti i test superati ($((SECONDS - started)) s)." >&2
