#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh, as a user does, and checks:
# - that every program the build runs comes from a package its set-up installs (or one every
#   Debian system has), so that it also builds on a fresh Debian 12;
# - its control data and contents, the hardening of its programs (readelf), the menu entry's
#   window class against the real window's, the icon sizes, and that no installed file names an
#   address that does not exist;
# - the programs unpacked into a temporary root, the manual pages, the bash completion, lintian
#   (no error), and the addresses a distributor gives at configuration.
#   package_test.sh [TREE]
# TREE: a build tree configured with the package's options (scripts/package.sh --options) and
# holding TREE/build-exec.log, the trace of its configuration and build from nothing that
# scripts/test.sh writes: the package is packed from it (package.sh --tree) and the programs of
# both traces are checked. Without TREE or its trace, package.sh builds a fresh tree.
# Exit 77 (skipped) when a tool is missing.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
tree=${1:-}
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian man xvfb-run xdotool xprop \
    readelf strace apt-cache appstreamcli; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done
[[ -f /usr/share/bash-completion/bash_completion ]] || { echo "bash-completion not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Built by scripts/package.sh, every program it starts traced: from a fresh tree, or packed from
# TREE, whose build from nothing was traced when it was made.
pkgdir=$work/build-deb
package=("$src/scripts/package.sh" "$pkgdir")
built=$pkgdir
if [[ -n $tree && -s $tree/build-exec.log ]]; then
    package=("$src/scripts/package.sh" --tree "$tree" "$pkgdir")
    built=$(cd "$tree" && pwd)
    cp "$tree/build-exec.log" "$work/exec.log"
fi
strace -f -qq --seccomp-bpf -e trace=execve -e signal=none -o "$work/pack-exec.log" \
    "${package[@]}" >"$work/package.log" 2>&1 ||
    { tail -n 40 "$work/package.log"; fail "scripts/package.sh"; }
cat "$work/pack-exec.log" >>"$work/exec.log"
version=$(sed -n 's/^project(telvik VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[[ -n $version ]] || fail "no version in CMakeLists.txt"
deb=$(ls "$pkgdir"/telvik_"$version"-1_*.deb 2>/dev/null | head -n 1)
[[ -f $deb ]] || fail "no telvik_$version-1_*.deb in $pkgdir"
[[ $(tail -n 1 "$work/package.log") == "$deb" ]] || fail "package.sh ends with: $(tail -n 1 "$work/package.log")"

# The set-up of package.sh: its packages and all they depend on; a program of a package outside
# them, of no package at all, or from /usr/local is one a fresh system lacks.
"$src/scripts/setup.sh" --package --list >"$work/setup.list" || fail "setup.sh --package --list"
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $(cat "$work/setup.list") 2>/dev/null |
    grep -v '^ ' | tr -d '<>' | sort -u >"$work/provided"
owner() { # the package holding a path; merged /usr registers some under /bin and /lib
    local p
    for p in "$1" "${1#/usr}" "/usr$1"; do
        dpkg-query -S "$p" 2>/dev/null | sed -n '1s/[:,].*//p' | grep . && return
    done
}
# Every path tried (a search along PATH tries some that do not exist), the existing ones run.
sed -nE 's/^[0-9]+ +execve\("([^"]*)".*/\1/p' "$work/exec.log" | sort -u |
    while read -r p; do [[ -f $p && -x $p ]] && echo "$p"; done >"$work/programs"
[[ $(grep -c . "$work/programs") -gt 10 ]] || fail "no programs traced: $(head -c 500 "$work/exec.log")"
while read -r program; do
    real=$(readlink -f "$program")
    case $real in "$src"/* | "$work"/* | "$built"/*) continue ;; esac # the build's own scripts and programs
    pkg=$(owner "$real")
    [[ -n $pkg ]] || fail "the package build runs $program, which no Debian package holds"
    grep -qx "$pkg" "$work/provided" && continue
    [[ $(dpkg-query -W -f='${Essential} ${Priority}' "$pkg") =~ ^yes|required ]] && continue
    fail "the package build runs $program of $pkg, which setup.sh --package does not install"
done <"$work/programs"

# Control data.
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == telvik ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version-1" ]] || fail "Version: $(field Version)"
[[ $(field Section) == hamradio ]] || fail "Section: $(field Section)"
depends=$(field Depends)
for dep in libc6 libstdc++6 libportaudio2 libglfw3 libgtk-3-0 libkissfft-float131 libhamlib4 fonts-dejavu-core; do
    grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
[[ -z $(field Homepage) ]] || fail "a Homepage nobody gave: $(field Homepage)"
# No maintainer scripts: the package only puts files in place.
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'preinst|postinst|prerm|postrm'; then
    fail "maintainer scripts"
fi

# Contents: everything under /usr, in the places Debian's tools look.
id=org.telvik.Telvik
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/telvik /usr/bin/telvik-cli /usr/libexec/telvik/telvik-ptt-guard \
    /usr/share/applications/$id.desktop /usr/share/icons/hicolor/scalable/apps/$id.svg \
    /usr/share/metainfo/$id.metainfo.xml \
    /usr/share/man/man1/telvik.1.gz /usr/share/man/man1/telvik-cli.1.gz \
    /usr/share/bash-completion/completions/telvik-cli \
    /usr/share/doc/telvik/copyright /usr/share/doc/telvik/changelog.Debian.gz \
    /usr/share/doc/telvik/README.md /usr/share/doc/telvik/BENCHMARKS.md; do
    grep -qx "$f" "$work/contents" || fail "$f not in the package"
done
if grep -v '^/usr/' "$work/contents" | grep -v '^/$'; then fail "files outside /usr"; fi
if grep '^/usr/local' "$work/contents"; then fail "files under /usr/local"; fi

root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x"
doc=$root/usr/share/doc/telvik
# The pictures README and BENCHMARKS show are beside them, where their links lead.
for picture in $(cat "$doc/README.md" "$doc/BENCHMARKS.md" | grep -oE '!\[[^]]*\]\([^)]+\)' |
    sed 's/.*(\(.*\))/\1/' | sort -u); do
    [[ -f $doc/$picture ]] || fail "$picture, shown by the documents, is not installed beside them"
done

# Icons: each hicolor PNG is as large as its folder says, at every size a desktop asks for.
for size in 16 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    [[ -f $icon ]] || fail "no ${size}x$size icon"
    [[ $(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "$icon is not a PNG"
    read -r w h <<<"$(od -An -tu4 --endian=big -j16 -N8 "$icon")"
    [[ $w == "$size" && $h == "$size" ]] || fail "the ${size}x$size icon is $w x $h"
done

# Hardening: position-independent, RELRO bound at start (BIND_NOW), stack protector, fortified
# calls in the programs that make such calls, and no compiler notes left.
for program in usr/bin/telvik usr/bin/telvik-cli usr/libexec/telvik/telvik-ptt-guard; do
    elf=$root/$program
    readelf -h "$elf" | grep -q 'Type:[[:space:]]*DYN' || fail "$program is not PIE"
    readelf -d "$elf" | grep -q 'FLAGS_1.*PIE' || fail "$program is not PIE"
    readelf -lW "$elf" | grep -q GNU_RELRO || fail "$program has no RELRO"
    readelf -d "$elf" | grep -qE '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' || fail "$program is not bound at start"
    readelf --dyn-syms -W "$elf" | grep -q ' __stack_chk_fail' || fail "$program has no stack protector"
    if readelf -SW "$elf" | grep -E ' \.comment | \.note '; then fail "$program keeps compiler notes"; fi
done
for program in usr/bin/telvik usr/bin/telvik-cli; do
    readelf --dyn-syms -W "$root/$program" | grep -qE ' __[a-z]+_chk@' || fail "$program is not fortified"
done

# The menu entry names the class of the window the program really opens, so that docks tie the
# two together; a toolkit that never reports a finished start gets no busy cursor.
desktop=$root/usr/share/applications/$id.desktop
grep -qx 'StartupNotify=false' "$desktop" || fail "StartupNotify is not false"
wmclass=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ -n $wmclass ]] || fail "no StartupWMClass"

# Unpacked into a temporary root, the programs run from there.
export APPDATA=$work/data
cli=$root/usr/bin/telvik-cli
"$cli" --help >"$work/help" 2>"$work/help.err" || fail "telvik-cli --help exits $?"
grep -q "telvik-cli decode" "$work/help" || fail "telvik-cli --help printed: $(cat "$work/help" "$work/help.err")"
"$cli" encode -o "$work/cq.wav" "CQ CQ DE IZ0XYZ" || fail "telvik-cli encode"
decoded=$("$cli" decode "$work/cq.wav") || fail "telvik-cli decode"
grep -q "CQ CQ DE IZ0XYZ" <<<"$decoded" || fail "decoded: $decoded"
# The picture, then the window of an ordinary start, whose class is looked up before it is
# closed (the picture run is over too quickly to be looked at reliably).
cat >"$work/shot.sh" <<'SH'
"$1" --screenshot "$2" || exit
"$1" &
pid=$!
class=
for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    # xdotool matches regardless of case; WM_CLASS holds the instance, then the class.
    for window in $(xdotool search --class "^$3\$" 2>/dev/null); do
        class=$(xprop -id "$window" WM_CLASS 2>/dev/null | sed -n 's/.*", "\(.*\)"$/\1/p')
        [[ $class == "$3" ]] && break 2
    done
    sleep 0.05
done
kill "$pid" 2>/dev/null
wait "$pid"
[[ $class == "$3" ]] || { echo "no window of class $3 appeared"; exit 3; }
SH
"$here/../ui/xvfb_test.sh" bash "$work/shot.sh" "$root/usr/bin/telvik" "$work/shot.png" "$wmclass" \
    >"$work/shot.log" 2>&1 || { cat "$work/shot.log"; fail "telvik --screenshot, or no window of class $wmclass"; }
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
grep -q "/usr/share/doc/telvik/README.md" "$work/telvik.txt" || fail "man telvik does not point at the installed README"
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

# Addresses: in the control data and every installed file (compressed ones opened, programs and
# fonts read for their text), only hosts that exist, or the reserved .invalid that reaches nobody.
# Mail addresses are read from text only: the bytes of a program make false ones.
real_hosts='www.debian.org|www.w3.org|dejavu.sourceforge.net'
{
    dpkg-deb -f "$deb"
    find "$root" -type f | while read -r f; do
        case $f in
        *.gz) zcat "$f" ;;
        *) if grep -Iq . "$f"; then cat "$f"; else strings -n 8 "$f" | grep -oE 'https?://[^ ]+'; fi ;;
        esac
    done
} >"$work/all.txt"
grep -oE 'https?://[A-Za-z0-9.-]+|[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+' "$work/all.txt" |
    sed -E 's|^https?://||; s|^.*@||' | sort -u >"$work/hosts"
while read -r host; do
    [[ $host =~ ^($real_hosts)$ || $host == *.invalid ]] ||
        fail "an installed file or the control data names $host, which is no known real host"
done <"$work/hosts"
[[ $(field Maintainer) == *@*.invalid\> ]] || fail "default Maintainer: $(field Maintainer)"

# lintian: no error (warnings such as a first upload closing no bug are allowed).
lintian --fail-on error --allow-root "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }
cat "$work/lintian.log"

# What a distributor gives lands in the package's fields, the AppStream data (still valid
# offline, screenshots included) and the copyright file. Configuring is enough to see it.
dist=$work/dist
cmake -S "$src" -B "$dist" -G Ninja -DTELVIK_TESTS=OFF -DTELVIK_BENCH=OFF \
    -DTELVIK_HOMEPAGE=https://example.org/telvik -DTELVIK_SCREENSHOTS_URL=https://example.org/shots/ \
    "-DTELVIK_MAINTAINER=A Distributor <packages@example.org>" >"$work/dist.log" 2>&1 ||
    { cat "$work/dist.log"; fail "configuring with a distributor's addresses"; }
grep -q 'CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://example.org/telvik"' "$dist/CPackConfig.cmake" || fail "Homepage not set"
grep -q 'CPACK_PACKAGE_CONTACT "A Distributor <packages@example.org>"' "$dist/CPackConfig.cmake" || fail "Maintainer not set"
grep -q '^ -- A Distributor <packages@example.org>  ' "$dist/data/changelog.Debian" || fail "changelog signer not set"
grep -qx 'Source: https://example.org/telvik' "$dist/data/copyright" || fail "copyright Source not set"
metainfo=$dist/data/$id.metainfo.xml
report=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $report"
if grep -E '^[EW]: ' <<<"$report"; then fail "appstreamcli validate warns with the distributor's addresses"; fi
grep -q '<url type="homepage">https://example.org/telvik</url>' "$metainfo" || fail "AppStream url"
for shot in main-window settings-window log-window; do
    grep -q "<image>https://example.org/shots/$shot.png</image>" "$metainfo" || fail "screenshot $shot"
    [[ -f $src/docs/$shot.png ]] || fail "docs/$shot.png, published as a screenshot, is missing"
done
echo "package $(basename "$deb") checked"
