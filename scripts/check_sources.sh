#!/usr/bin/env bash
# Cheap checks of the sources, before anything is built:
#   formatting  every C++ file as .clang-format wants it (clang-format --dry-run)
#   layering    the core modules (text, dsp, spectrum, wav, settings, ptt, rig, app outside app/ui)
#               and app/ui/logic include no toolkit, GLFW, GL, PortAudio or GTK header and
#               nothing of app/ui (app/ui/logic may use its own headers) or main.
#   check_sources.sh [--layers-only] [ROOT]   (ROOT: the source tree, default this one)
# Exit 1 with the offending files listed.
set -uo pipefail
layers_only=0
if [[ "${1:-}" == --layers-only ]]; then
    layers_only=1
    shift
fi
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 1
status=0

if [[ $layers_only -eq 0 ]]; then
    if ! command -v clang-format >/dev/null; then
        echo "clang-format non installato (scripts/setup.sh --test)" >&2
        exit 1
    fi
    mapfile -t files < <(find src tests bench fuzz scripts -name '*.h' -o -name '*.cpp' 2>/dev/null | sort)
    if ! clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
        echo "Formattazione diversa da .clang-format in:" >&2
        clang-format --dry-run "${files[@]}" 2>&1 | grep -E '^[^ ]+\.(h|cpp):[0-9]+:[0-9]+: ' |
            cut -d: -f1 | sort -u >&2
        status=1
    fi
fi

# Headers of the window's libraries, and the window's own folders.
outside='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](imgui[^>"]*|GLFW/[^>"]*|GL/[^>"]*|GLES[^>"]*|portaudio\.h|gtk/[^>"]*|gdk/[^>"]*|glib[^>"]*|main/[^>"]*)[>"]'
ui='^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/ui/'
ui_outside_logic='^[[:space:]]*#[[:space:]]*include[[:space:]]*"app/ui/([^l]|l[^o]|lo[^g]|log[^i]|logi[^c]|logic[^/])'
core=()
for d in src/text src/dsp src/spectrum src/wav src/settings src/ptt src/rig src/app; do
    [[ -d $d ]] && core+=("$d")
done
report() {
    local what=$1 found=$2
    if [[ -n $found ]]; then
        echo "$what:" >&2
        echo "$found" >&2
        status=1
    fi
}
if [[ ${#core[@]} -gt 0 ]]; then
    report "Il nucleo include la finestra" \
        "$(grep -rnE --include='*.h' --include='*.cpp' "$outside" "${core[@]}" --exclude-dir=ui)"
    report "Il nucleo include app/ui" \
        "$(grep -rnE --include='*.h' --include='*.cpp' "$ui" "${core[@]}" --exclude-dir=ui)"
fi
if [[ -d src/app/ui/logic ]]; then
    report "app/ui/logic include la finestra" \
        "$(grep -rnE --include='*.h' --include='*.cpp' "$outside" src/app/ui/logic)"
    report "app/ui/logic include il disegno" \
        "$(grep -rnE --include='*.h' --include='*.cpp' "$ui_outside_logic" src/app/ui/logic)"
fi
exit $status
