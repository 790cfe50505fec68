#!/usr/bin/env bash
# The layering check of scripts/check_sources.sh on small trees: each forbidden include is
# found, and what the layers allow passes.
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
    "src/audio/a.cpp|#include <portaudio.h>|0"
    "src/main/a.cpp|#include \"app/ui/kit.h\"|0"
    "src/dsp/a.cpp|// #include <imgui.h> is not an include|0"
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
rm -rf "$work"
exit $fail
