#!/usr/bin/env bash
# Follows README's install on a fresh Debian 12: in a minimal root (debootstrap minbase, made once
# and cached; every run works on a copy) scripts/package.sh builds the package from a copy of
# these sources, apt installs it with its dependencies, both programs run from it, and
# `apt-get remove --purge` leaves none of its files behind.
#   clean_root_test.sh [CACHE]   (CACHE: /var/cache/telvik-clean-root unless given)
# Needs root (chroot, mounts) and Debian's mirror; exit 77 (skipped) without them. Downloaded
# packages are kept in CACHE/archives, so later runs fetch little.
set -u
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
cache=${1:-/var/cache/telvik-clean-root}
mirror=${TELVIK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
skip() { echo "$*: skipped"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
[[ $(id -u) -eq 0 ]] || skip "not root"
command -v debootstrap >/dev/null || skip "debootstrap not installed"

mkdir -p "$cache/archives/partial" || fail "cannot create $cache"
if [[ ! -x $cache/bookworm/usr/bin/apt-get ]]; then
    rm -rf "$cache/bookworm.tmp"
    debootstrap --variant=minbase bookworm "$cache/bookworm.tmp" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { tail -n 20 "$cache/debootstrap.log"; skip "debootstrap from $mirror failed"; }
    mv "$cache/bookworm.tmp" "$cache/bookworm"
fi

work=$(mktemp -d "$cache/run.XXXXXX")
root=$work/root
mounts=()
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}"; done
    # Never delete through a mount that is still there (the machine's own /dev).
    for ((i = 0; i < ${#mounts[@]}; i++)); do
        mountpoint -q "${mounts[i]}" && { echo "still mounted: ${mounts[i]}; $work kept" >&2; return; }
    done
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$cache/bookworm" "$root" || fail "copying the cached root"
bind() { mkdir -p "$root$2" && mount --bind "$1" "$root$2" && mounts+=("$root$2"); }
mount -t proc proc "$root/proc" && mounts+=("$root/proc") || fail "mounting /proc"
bind /dev /dev || fail "mounting /dev"
bind /dev/pts /dev/pts || fail "mounting /dev/pts"
bind "$cache/archives" /var/cache/apt/archives || fail "mounting the package cache"
cp /etc/resolv.conf "$root/etc/resolv.conf"
in_root() { chroot "$root" env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

# The sources as a clone has them (tracked files only, as they are in the working tree).
mkdir -p "$root/home/telvik"
(cd "$src" && git ls-files -z | tar --null -T - -c) | tar -x -C "$root/home/telvik" ||
    fail "copying the sources"

echo "== scripts/package.sh in a fresh Debian 12"
in_root sh -c 'apt-get update -q >/dev/null' || fail "apt-get update in the root"
in_root sh -c 'cd /home/telvik && CMAKE_BUILD_PARALLEL_LEVEL=4 scripts/package.sh' >"$work/package.log" 2>&1 ||
    { tail -n 40 "$work/package.log"; fail "scripts/package.sh"; }
deb=$(tail -n 1 "$work/package.log")
[[ $deb == /home/telvik/build-deb/telvik_*.deb && -f $root$deb ]] || fail "package.sh printed $deb"

echo "== apt install $(basename "$deb")"
in_root sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -q '$deb'" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; fail "apt-get install"; }
in_root dpkg-query -L telvik >"$work/files" || fail "dpkg-query -L telvik"
in_root telvik-cli encode -o /tmp/cq.wav "CQ CQ DE IZ0XYZ" || fail "telvik-cli encode"
[[ $(in_root telvik-cli decode /tmp/cq.wav) == *"CQ CQ DE IZ0XYZ"* ]] || fail "telvik-cli decode"
# The picture of the window, on the virtual display that setup.sh --picture installs.
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xauth' \
    >>"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log"; fail "installing xvfb"; }
in_root sh -c 'LP_NUM_THREADS=2 timeout 180 xvfb-run -a -s "-screen 0 1600x1000x24" telvik --screenshot /tmp/shot.png' \
    >"$work/shot.log" 2>&1 || { cat "$work/shot.log"; fail "telvik --screenshot"; }
[[ $(head -c 8 "$root/tmp/shot.png" | od -An -tx1 | tr -d ' \n') == 89504e470d0a1a0a ]] || fail "no PNG picture"

echo "== apt-get remove --purge telvik"
in_root sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q telvik' >"$work/remove.log" 2>&1 ||
    { cat "$work/remove.log"; fail "apt-get remove --purge"; }
left=()
while read -r f; do
    # Shared folders such as /usr/bin stay; the package's own files and folders must not.
    [[ -d $root$f && ! -L $root$f ]] && [[ $f != */telvik* ]] && continue
    [[ -e $root$f || -L $root$f ]] && left+=("$f")
done <"$work/files"
[[ ${#left[@]} -eq 0 ]] || fail "left after removal: ${left[*]}"
echo "built, installed, run and removed in a fresh Debian 12"
