#!/usr/bin/env bash
# The layering check of scripts/check_sources.sh on small trees, against the real module table:
# each forbidden include is found, and what the layers allow passes.
#   check_sources_test.sh CHECK_SOURCES WORKDIR
set -u
check=$1 work=$2
fail=0

# One case per line: file, include line, expected exit status.
cases=(
    "src/dsp/a.cpp|#include <imgui.h>|1"
    "src/spectrum/a.h|#include <GLFW/glfw3.h>|1"
    "src/wav/a.cpp|#  include <GL/gl.h>|1"
    "src/settings/a.cpp|#include <portaudio.h>|1"
    "src/ptt/a.cpp|#include <gtk/gtk.h>|1"
    "src/app/a.cpp|#include \"app/ui/kit.h\"|1"
    "src/app/a.h|#include \"main/window.h\"|1"
    "src/text/a.cpp|#include \"imgui_internal.h\"|1"
    "src/app/ui/logic/a.cpp|#include <imgui.h>|1"
    "src/app/ui/logic/a.cpp|#include \"app/ui/fonts.h\"|1"
    "src/app/ui/logic/a.cpp|#include \"app/ui/logical.h\"|1"
    "src/app/ui/logic/a.cpp|#include \"app/ui/logic/point.h\"|0"
    "src/app/ui/a.cpp|#include <imgui.h>|0"
    "src/app/a.cpp|#include \"settings/settings.h\"|0"
    "src/audio/portaudio_streams.cpp|#include <portaudio.h>|0"
    "src/main/a.cpp|#include \"app/ui/kit.h\"|0"
    "src/dsp/a.cpp|// #include <imgui.h> is not an include|0"
    # up or sideways between modules
    "src/dsp/filters.cpp|#include \"app/rtty_app.h\"|1"
    "src/spectrum/spectrum.cpp|#include \"app/receiver.h\"|1"
    "src/ptt/ptt.cpp|#include \"settings/settings.h\"|1"
    "src/settings/settings.cpp|#include \"app/rtty_app.h\"|1"
    "src/app/contest.cpp|#include \"cli/cli_options.h\"|1"
    "src/app/ui/kit.cpp|#include \"main/window.h\"|1"
    "src/app/a.cpp|#include \"audio/portaudio_streams.h\"|1"
    "src/main/a.cpp|#include \"audio/portaudio_streams.h\"|0"
    "src/app/ui/a.cpp|#include \"app/ui/logic/point.h\"|0"
    # third-party headers: by module, and some by file within it
    "src/audio/sample_queue.cpp|#include <portaudio.h>|1"
    "src/app/contest.cpp|#include <hamlib/rig.h>|1"
    "src/rig/rig_worker.cpp|#include <hamlib/rig.h>|1"
    "src/rig/hamlib_rig.cpp|#include <hamlib/rig.h>|0"
    "src/app/ui/kit.cpp|#include <GLFW/glfw3.h>|1"
    "src/app/ui/top_bar.cpp|#include <imgui_internal.h>|1"
    "src/app/ui/kit.cpp|#include <imgui_internal.h>|0"
    "src/spectrum/spectrum.h|#include <kissfft/kiss_fftr.h>|1"
    "src/dsp/a.cpp|#include <unistd.h>|1"
    "src/dsp/a.cpp|#include <vector>|0"
    "src/app/a.cpp|#include <boost/asio.hpp>|1"
    "src/skimmer/a.cpp|#include <vector>|1"
    # the receive chain sits below the skimmer and the application
    "src/skim/skimmer.h|#include \"receive/receiver.h\"|0"
    "src/skim/skimmer.h|#include \"app/rtty_app.h\"|1"
    "src/receive/receiver.h|#include \"app/rtty_app.h\"|1"
    # the options each module owns: settings stores them, they never reach back up
    "src/settings/settings.h|#include \"ptt/transmit_options.h\"|0"
    "src/rig/rig_link.h|#include \"settings/settings.h\"|1"
    "src/ptt/ptt.h|#include \"rig/rig_options.h\"|1"
    "src/app/ui/windows.cpp|#include \"rig/hamlib_rig.h\"|1"
    # tests, benchmarks and fuzz targets: by their folder's row
    "tests/dsp/a.cpp|#include \"dsp/filters.h\"|0"
    "tests/dsp/a.cpp|#include <gtest/gtest.h>|0"
    "tests/dsp/a.cpp|#include \"app/rtty_app.h\"|1"
    "tests/dsp/a.cpp|#include <imgui.h>|1"
    "tests/dsp/a.cpp|#include <benchmark/benchmark.h>|1"
    "tests/dsp/a.cpp|#include \"support/test_dir.h\"|1"
    "tests/wav/a.cpp|#include \"support/test_dir.h\"|0"
    "tests/ui/a.cpp|#include <imgui_internal.h>|0"
    "tests/skim/a.cpp|#include \"ui/headless_window.h\"|0"
    "tests/app/a.cpp|#include \"ui/headless_window.h\"|1"
    "tests/app/a.cpp|#include \"not_beside.h\"|1"
    "tests/elsewhere/a.cpp|#include <vector>|1"
    "bench/dsp/a.cpp|#include <benchmark/benchmark.h>|0"
    "bench/dsp/a.cpp|#include \"settings/settings.h\"|1"
    "fuzz/a.cpp|#include \"settings/settings.h\"|0"
    "fuzz/a.cpp|#include <gtest/gtest.h>|1"
)
for c in "${cases[@]}"; do
    IFS='|' read -r file line expected <<<"$c"
    rm -rf "$work" && mkdir -p "$work/$(dirname "$file")"
    printf '%s\n' "$line" >"$work/$file"
    "$check" --layers-only "$work" 2>/dev/null
    got=$?
    if [[ $got -ne $expected ]]; then
        echo "FAIL: $file with '$line': exit $got, expected $expected"
        fail=1
    fi
done

# A header named without a folder is the one beside the file.
rm -rf "$work" && mkdir -p "$work/tests/app"
echo '#include "app_fixture.h"' >"$work/tests/app/a.cpp"
touch "$work/tests/app/app_fixture.h"
if ! "$check" --layers-only "$work" 2>/dev/null; then
    echo "FAIL: tests/app/a.cpp with the header beside it"
    fail=1
fi

# A known exception holds for its own file only (on a copy of the table that lists one).
table=$work.table
{ cat "$(dirname "$check")/../cmake/modules.txt"; echo "except src/dsp/a.h  app/rtty_app.h"; } >"$table"
for c in "src/dsp/a.h|0" "src/dsp/b.h|1"; do
    IFS='|' read -r file expected <<<"$c"
    rm -rf "$work" && mkdir -p "$work/src/dsp"
    echo '#include "app/rtty_app.h"' >"$work/$file"
    TELVIK_MODULE_TABLE=$table "$check" --layers-only "$work" 2>/dev/null
    got=$?
    if [[ $got -ne $expected ]]; then
        echo "FAIL: the exception for src/dsp/a.h, tried on $file: exit $got, expected $expected"
        fail=1
    fi
done
rm -rf "$work" "$table"
exit $fail
