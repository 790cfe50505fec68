#!/usr/bin/env bash
# Checks the sources (formatting, layering), builds Telvik and runs every test: the suite, the
# suite again under ASan+UBSan, the threaded tests under TSan, and each fuzz target for a short
# time. The benchmarks are not built here (`cmake --build build --target bench`).
#
# While the suite runs, the sanitizer and fuzz trees are built at idle priority (SCHED_IDLE):
# the suite's device and window tests mostly wait on real time, and an idle-priority build gets
# only the processor time the tests leave, so their timing is as without it.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz=0
[[ -x scripts/fuzz.sh ]] && fuzz=1

# The sanitizer and fuzz trees; line tables (-g1) are all their reports need.
build_sanitizers() {
    scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DTELVIK_GUI=OFF -DTELVIK_BENCH=OFF -DTELVIK_SANITIZE=address,undefined
    scripts/tsan.sh --build-only
    if [[ $fuzz -eq 1 ]]; then
        scripts/fuzz.sh --build-only
    fi
}
if [[ ${1:-} == --sanitizer-builds ]]; then # the background job below
    build_sanitizers
    exit
fi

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
# The Release tree has the package's options, so that the package test packs it instead of
# building the program once more. Built from nothing, its build is traced: that test checks
# every program a build runs against the package's set-up.
mapfile -t release < <(scripts/package.sh --options)
if [[ ! -f build/CMakeCache.txt ]] && command -v strace >/dev/null; then
    mkdir -p build
    strace -f -qq --seccomp-bpf -e trace=execve -e signal=none -o build/build-exec.log.partial \
        scripts/build.sh build "${release[@]}"
    mv build/build-exec.log.partial build/build-exec.log
else
    scripts/build.sh build "${release[@]}"
fi
# In the same session (a session of its own would be a scheduling group of its own, with as
# much processor time as the tests'). A failing suite ends the build's processes with it.
background_log=build/sanitizer-builds.log
chrt --idle 0 scripts/test.sh --sanitizer-builds >"$background_log" 2>&1 &
background=$!
end_tree() { # PID: ends it and every process under it
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        end_tree "$child"
    done
    kill "$1" 2>/dev/null || true
}
trap 'end_tree "$background"' EXIT
ctest --test-dir build --output-on-failure -j "$jobs"
echo "   (waiting for the sanitizer builds)" >&2
if ! wait "$background"; then
    trap - EXIT
    cat "$background_log" >&2
    echo "Le build con i sanitizer non sono riuscite." >&2
    exit 1
fi
trap - EXIT

stage "address and undefined-behaviour sanitizers"
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "thread sanitizer on the threaded tests"
scripts/tsan.sh

if [[ $fuzz -eq 1 ]]; then
    stage "fuzzing"
    scripts/fuzz.sh
fi
stage ""
echo "Tutti i test superati ($((SECONDS - started)) s)." >&2
