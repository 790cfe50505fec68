#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks its control data and contents with
# dpkg-deb, unpacks it into a temporary root and runs both programs from there, renders the
# manual pages without warnings, asks the bash completion for commands and options, and runs
# lintian, which must report no error.
#   package_test.sh BUILD_DIR
# Exit 77 (skipped) when a tool is missing.
set -u
build=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps lintian man Xvfb; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
[[ -f /usr/share/bash-completion/bash_completion ]] || { echo "bash-completion not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Packed from the tree's install rules, as scripts/package.sh does.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
version=$(sed -n 's/^project(telvik VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
[[ -n $version ]] || fail "no version in CMakeLists.txt"
deb=$(ls "$work"/out/telvik_"$version"-1_*.deb 2>/dev/null | head -n 1)
[[ -f $deb ]] || fail "no telvik_$version-1_*.deb in $(ls "$work/out")"

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == telvik ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version: $(field Version)"
[[ $(field Section) == hamradio ]] || fail "Section: $(field Section)"
depends=$(field Depends)
for dep in libc6 libstdc++6 libportaudio2 libglfw3 libgtk-3-0 libkissfft-float131 libhamlib4 fonts-dejavu-core; do
    grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
# No maintainer scripts: the package only puts files in place.
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm'; then
    fail "maintainer scripts"
fi

# Contents: everything under /usr, in the places Debian's tools look.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/telvik /usr/bin/telvik-cli /usr/libexec/telvik/telvik-ptt-guard \
    /usr/share/applications/org.telvik.Telvik.desktop \
    /usr/share/icons/hicolor/128x128/apps/org.telvik.Telvik.png \
    /usr/share/metainfo/org.telvik.Telvik.metainfo.xml \
    /usr/share/man/man1/telvik.1.gz /usr/share/man/man1/telvik-cli.1.gz \
    /usr/share/bash-completion/completions/telvik-cli \
    /usr/share/doc/telvik/copyright /usr/share/doc/telvik/changelog.Debian.gz; do
    grep -qx "$f" "$work/contents" || fail "$f not in the package"
done
if grep -v '^/usr/' "$work/contents" | grep -v '^/$'; then fail "files outside /usr"; fi
if grep '^/usr/local' "$work/contents"; then fail "files under /usr/local"; fi

# Unpacked into a temporary root, the programs run from there.
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
export APPDATA=$work/data
cli=$root/usr/bin/telvik-cli
"$cli" --help >"$work/help" 2>"$work/help.err" || fail "telvik-cli --help exits $?"
grep -q "telvik-cli decode" "$work/help" || fail "telvik-cli --help printed: $(cat "$work/help" "$work/help.err")"
"$cli" encode -o "$work/cq.wav" "CQ CQ DE IZ0XYZ" || fail "telvik-cli encode"
decoded=$("$cli" decode "$work/cq.wav") || fail "telvik-cli decode"
grep -q "CQ CQ DE IZ0XYZ" <<<"$decoded" || fail "decoded: $decoded"
"$here/../ui/xvfb_test.sh" "$root/usr/bin/telvik" --screenshot "$work/shot.png" >"$work/shot.log" 2>&1 ||
    { cat "$work/shot.log"; fail "telvik --screenshot"; }
[[ $(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "no PNG picture"

# The options a command's usage names (words beginning with "-" after a blank or "[").
options_of() {
    "$cli" "$1" --help 2>&1 | grep -oE '(^|[[ ])--?[a-z][a-z-]*' | sed 's/^[[ ]*//' | sort -u
}

# Manual pages render without a warning, and name every command and option of the help texts.
for page in telvik telvik-cli; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >"$work/$page.txt")
    [[ -z $warnings ]] || fail "man $page: $warnings"
done
sed 's/‐/-/g; s/−/-/g' "$work/telvik-cli.txt" >"$work/telvik-cli.plain"
for command in $(grep -o 'telvik-cli [a-z]*' "$work/help" | awk '{print $2}' | sort -u); do
    grep -q -- "telvik-cli $command" "$work/telvik-cli.plain" || fail "man telvik-cli lacks $command"
    for option in $(options_of "$command"); do
        grep -q -- "$option" "$work/telvik-cli.plain" || fail "man telvik-cli lacks $command $option"
    done
done

# The completion offers the commands and each command's options.
complete_words() {
    bash -c 'source /usr/share/bash-completion/bash_completion
             source "$1"; shift
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
             _telvik_cli telvik-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
             printf "%s\n" "${COMPREPLY[@]}"' _ "$root/usr/share/bash-completion/completions/telvik-cli" "$@"
}
[[ $(complete_words telvik-cli de) == decode ]] || fail "completion of 'de': $(complete_words telvik-cli de)"
[[ $(complete_words telvik-cli decode --co) == --codeset ]] || fail "completion of 'decode --co'"
[[ $(complete_words telvik-cli decode --codeset "") == $'us\nita2' ]] || fail "completion of --codeset"
for command in $(grep -o 'telvik-cli [a-z]*' "$work/help" | awk '{print $2}' | sort -u); do
    offered=$(complete_words telvik-cli "$command" -)
    for option in $(options_of "$command"); do
        grep -qx -- "$option" <<<"$offered" || fail "completion of $command lacks $option"
    done
done

# lintian: no error (warnings such as a first upload closing no bug are allowed).
lintian --fail-on error --allow-root "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
cat "$work/lintian.log"
echo "package $(basename "$deb") checked"
