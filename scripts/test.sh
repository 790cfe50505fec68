#!/usr/bin/env bash
# Checks the sources (formatting, layering), builds Telvik and runs every test: the suite, the
# suite again under ASan+UBSan, the threaded tests under TSan, and each fuzz target for a short
# time. The benchmarks are not built here (`cmake --build build --target bench`).
#
# The sanitizer and fuzz trees are built one after another by a job of their own, beside the
# tests: at idle priority (SCHED_IDLE) while a stage runs tests, so that it gets only the
# processor time the tests leave (the device and window tests mostly wait on real time, and
# their timing is as without it), and at normal priority while the stages wait for a tree. Each
# stage begins as soon as its tree is built.
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz=0
[[ -x scripts/fuzz.sh ]] && fuzz=1

# The sanitizer and fuzz trees; line tables (-g1) are all their reports need. Each tree's name
# goes to the file PROGRESS once it is built.
build_sanitizers() { # PROGRESS
    scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
        -DTELVIK_GUI=OFF -DTELVIK_BENCH=OFF -DTELVIK_SANITIZE=address,undefined
    echo asan >>"$1"
    scripts/tsan.sh --build-only
    echo tsan >>"$1"
    if [[ $fuzz -eq 1 ]]; then
        scripts/fuzz.sh --build-only
        echo fuzz >>"$1"
    fi
}
if [[ ${1:-} == --sanitizer-builds ]]; then # the background job below
    build_sanitizers "$2"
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
progress=build/sanitizer-builds.done
rm -f "$progress"
chrt --idle 0 scripts/test.sh --sanitizer-builds "$progress" >"$background_log" 2>&1 &
background=$!
tree_of() { # PID: it and every process under it
    local child
    echo "$1"
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        tree_of "$child"
    done
}
end_tree() { # PID
    local pids
    mapfile -t pids < <(tree_of "$1")
    kill "${pids[@]}" 2>/dev/null || true
}
background_priority() { # idle | other: of the build job's processes and those they start
    local pid
    for pid in $(tree_of "$background"); do
        chrt "--$1" -p 0 "$pid" >/dev/null 2>&1 || true
    done
}
wait_for_tree() { # NAME: returns once the job has built it, at normal priority meanwhile
    grep -qx "$1" "$progress" 2>/dev/null && return 0
    echo "   (waiting for the $1 tree)" >&2
    background_priority other
    while ! grep -qx "$1" "$progress" 2>/dev/null; do
        if ! kill -0 "$background" 2>/dev/null; then
            wait "$background" && grep -qx "$1" "$progress" && break
            trap - EXIT
            cat "$background_log" >&2
            echo "Le build con i sanitizer non sono riuscite." >&2
            exit 1
        fi
        sleep 1
    done
    background_priority idle
}
trap 'end_tree "$background"' EXIT
ctest --test-dir build --output-on-failure -j "$jobs"

stage "address and undefined-behaviour sanitizers"
wait_for_tree asan
ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build-asan --output-on-failure -j "$jobs"

stage "thread sanitizer on the threaded tests"
wait_for_tree tsan
scripts/tsan.sh --run-only

if [[ $fuzz -eq 1 ]]; then
    stage "fuzzing"
    wait_for_tree fuzz
    scripts/fuzz.sh --run-only
fi
trap - EXIT
stage ""
echo "Tutti i test superati ($((SECONDS - started)) s)." >&2
