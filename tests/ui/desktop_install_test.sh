#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the binaries, the menu entry, the
# icon and the AppStream description land where desktops look for them, and that the two
# description files pass their validators.
#   desktop_install_test.sh BUILD_DIR
# Exit 77 (skipped) when a validator is missing.
set -u
build=$1
for tool in desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install"; }
rm -f "$prefix.log"

id=org.telvik.Telvik
desktop="$prefix/share/applications/$id.desktop"
icon="$prefix/share/icons/hicolor/128x128/apps/$id.png"
metainfo="$prefix/share/metainfo/$id.metainfo.xml"
for f in "$prefix/bin/telvik" "$prefix/bin/telvik-cli"; do
    [[ -x $f ]] || fail "$f missing or not executable"
done
for f in "$desktop" "$icon" "$metainfo" "$prefix/share/man/man1/telvik.1.gz" \
    "$prefix/share/man/man1/telvik-cli.1.gz" "$prefix/share/bash-completion/completions/telvik-cli"; do
    [[ -f $f ]] || fail "$f missing"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate"
# Valid with no warning (pedantic notes, such as the capitals of the reverse-domain id, pass).
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
if grep -E '^[EW]: ' <<<"$report"; then fail "appstreamcli validate warns"; fi
# No address unless the build names one (the package test sets them).
if grep -E '<url|<screenshot' "$metainfo"; then fail "metainfo names an address nobody gave"; fi
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "project_license"

# The entry starts the installed program, names the installed icon and files itself under ham
# radio; the description points at the entry and carries the project's version.
grep -qx "Exec=telvik" "$desktop" || fail "Exec is not telvik"
grep -qx "Icon=$id" "$desktop" || fail "Icon is not $id"
grep -qx "Categories=Network;HamRadio;" "$desktop" || fail "Categories"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" || fail "launchable"
version=$(sed -n 's/^project(telvik VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
grep -q "<release version=\"$version\"" "$metainfo" || fail "release version is not $version"
# A 128 x 128 PNG, as its folder promises.
size=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ')
[[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "icon is not a PNG"
[[ $size == " 0 0 0 128 0 0 0 128" ]] || fail "icon is not 128 x 128 ($size)"
echo "installed and valid: $prefix"
