#!/usr/bin/env bash
# Builds the test runners of the threaded modules with ThreadSanitizer and runs them. Of app and
# audio this build compiles only the test files listed THREADED in their tests/CMakeLists.txt.
# Line tables (-g1) are all the reports need.
#   tsan.sh [--build-only | --run-only]   (--run-only: the runners as the last build left them)
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(ptt_tests rig_tests audio_tests app_tests)
if [[ ${1:-} != --run-only ]]; then
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DTELVIK_GUI=OFF -DTELVIK_BENCH=OFF \
        -DTELVIK_SANITIZE=thread >/dev/null
    cmake --build build-tsan --target "${targets[@]}"
fi
[[ ${1:-} == --build-only ]] && exit 0
for t in "${targets[@]}"; do
    module=${t%_tests}
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "build-tsan/tests/$module/$t"
done
