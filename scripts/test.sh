#!/usr/bin/env bash
# Checks the sources (formatting, layering), builds Telvik and runs every test: the suite, the
# suite again under ASan+UBSan and TSan, and each fuzz target for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
jobs=$(nproc)

echo "== formatting and layering of the sources" >&2
scripts/check_sources.sh

echo "== build and test" >&2
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== address and undefined-behaviour sanitizers" >&2
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DTELVIK_GUI=OFF -DTELVIK_BENCH=OFF \
    -DTELVIK_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== thread sanitizer on the threaded modules" >&2
scripts/tsan.sh

if [[ -x scripts/fuzz.sh ]]; then
    echo "== fuzzing" >&2
    scripts/fuzz.sh
fi
echo "Tutti i test superati." >&2
