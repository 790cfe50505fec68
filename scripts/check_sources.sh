#!/usr/bin/env bash
# Cheap checks of the sources, before anything is built:
#   formatting  every C++ file as .clang-format wants it (clang-format --dry-run)
#   layering    every #include of every file under src/ is one its module may use, as the module
#               table cmake/modules.txt says (the same table CMake links the libraries from), and
#               every #include under tests/, bench/ and fuzz/ one its folder's row there allows
#   check_sources.sh [--layers-only] [ROOT]   (ROOT: the source tree, default this one; the
#               table is this tree's, or TELVIK_MODULE_TABLE's for the checker's own tests)
# Exit 1 with the offending files listed.
set -uo pipefail
layers_only=0
if [[ "${1:-}" == --layers-only ]]; then
    layers_only=1
    shift
fi
here=$(cd "$(dirname "$0")/.." && pwd)
table=${TELVIK_MODULE_TABLE:-$here/cmake/modules.txt}
root=${1:-$here}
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

# Layering: every #include of every file under src/ against the module table.
declare -A pkg_pats mod_path mod_uses mod_pkgs allowed_except test_uses test_pkgs
modules=() test_folders=()
while read -r kind a b c d e; do
    case $kind in
    package) pkg_pats[$a]="$c $d $e" ;; # e: the rest of the line
    module)
        modules+=("$a")
        mod_path[$a]=$b mod_uses[$a]=",$d," mod_pkgs[$a]=",$e,"
        ;;
    tests)
        test_folders+=("$a")
        # shellcheck disable=SC2034 # read through row_pkgs
        test_uses[$a]=",$b," test_pkgs[$a]=",$c,"
        ;;
    except) allowed_except["$a|$b"]=1 ;;
    esac
done < <(grep -E '^(package|module|tests|except)[[:space:]]' "$table")
# Longest path first, so a file belongs to the most specific module.
mapfile -t by_length < <(for m in "${modules[@]}"; do echo "${#mod_path[$m]} $m"; done |
    sort -rn | cut -d' ' -f2)

# These set REPLY (no subshell per include: the tree has a thousand of them).
module_of() { # PATH: the module holding it, or nothing
    local m p
    REPLY=
    for m in "${by_length[@]}"; do
        p=${mod_path[$m]}
        if [[ $1 == "$p"/* || $1 == "$p".* ]]; then
            REPLY=$m
            return
        fi
    done
}
package_of() { # HEADER: the package whose patterns match it, or nothing
    local name pat
    REPLY=
    for name in "${!pkg_pats[@]}"; do
        for pat in ${pkg_pats[$name]}; do
            # shellcheck disable=SC2053 # the pattern is a glob
            if [[ $1 == $pat ]]; then
                REPLY=$name
                return
            fi
        done
    done
}
test_folder_of() { # PATH: the row of tests/, bench/ or fuzz/ holding it (the longest), or nothing
    local f
    REPLY=
    for f in "${test_folders[@]}"; do
        [[ $1 == "$f"/* && ${#f} -gt ${#REPLY} ]] && REPLY=$f
    done
    return 0
}
may_use_package() { # ROW PACKAGE FILE [LISTS]: LISTS names the rows' package lists (mod_pkgs)
    local entry f entries files
    local -n lists=${4:-mod_pkgs}
    IFS=, read -ra entries <<<"${lists[$1]}"
    for entry in "${entries[@]}"; do
        [[ ${entry%%:*} == "$2" ]] || continue
        [[ $entry == *:* ]] || return 0
        IFS=+ read -ra files <<<"${entry#*:}"
        for f in "${files[@]}"; do
            # shellcheck disable=SC2053
            [[ ${3##*/} == $f ]] && return 0
        done
    done
    return 1
}

# The table itself: every module and package it names exists.
for m in "${modules[@]}"; do
    IFS=, read -ra uses <<<"${mod_uses[$m]}"
    for u in "${uses[@]}"; do
        if [[ -n $u && $u != - && -z ${mod_path[$u]:-} ]]; then
            echo "$table: il modulo $m usa $u, che non è nella tabella" >&2
            status=1
        fi
    done
    IFS=, read -ra pkgs <<<"${mod_pkgs[$m]}"
    for u in "${pkgs[@]}"; do
        u=${u%%:*}
        if [[ -n $u && $u != - && -z ${pkg_pats[$u]:-} ]]; then
            echo "$table: il modulo $m usa il pacchetto $u, che non è nella tabella" >&2
            status=1
        fi
    done
done

# The tests, benchmarks and fuzz targets: each folder's row names the modules, the other folders
# of tests (tests/support, a shared fixture) and the packages its files may include.
for f in "${test_folders[@]}"; do
    IFS=, read -ra uses <<<"${test_uses[$f]}"
    for u in "${uses[@]}"; do
        if [[ -n $u && $u != - && -z ${mod_path[$u]:-} && ! " ${test_folders[*]} " == *" $u "* ]]; then
            echo "$table: la cartella $f usa $u, che non è nella tabella" >&2
            status=1
        fi
    done
done

row_of() { # FILE: its row (a module of src/, a folder of tests/, bench/ or fuzz/) in REPLY, and
           # the names of the row's lists in row_uses and row_pkgs
    if [[ $1 == src/* ]]; then
        module_of "$1"
        row_uses=mod_uses row_pkgs=mod_pkgs
    else
        test_folder_of "$1"
        row_uses=test_uses row_pkgs=test_pkgs
    fi
}
layering=()
roots=()
for d in src tests bench fuzz; do [[ -d $d ]] && roots+=("$d"); done
if [[ ${#roots[@]} -gt 0 ]]; then
    while IFS= read -r file; do
        row_of "$file"
        [[ -n $REPLY ]] || layering+=("$file: fuori da ogni modulo e cartella di cmake/modules.txt")
    done < <(find "${roots[@]}" -name '*.h' -o -name '*.cpp' | sort)
    while IFS= read -r hit; do
        file=${hit%%:*} rest=${hit#*:}
        line=${rest%%:*} text=${rest#*:}
        [[ $text =~ include[[:space:]]*[\<\"]([^\>\"]*) ]] || continue
        header=${BASH_REMATCH[1]}
        [[ $header =~ ^[a-z0-9_]+$ ]] && continue # standard C++
        [[ -n ${allowed_except["$file|$header"]:-} ]] && continue
        row_of "$file"
        from=$REPLY
        [[ -n $from ]] || continue
        declare -n uses_of=$row_uses
        # A test's header named without a folder is one beside it.
        [[ $file != src/* && $header != */* && -f $(dirname "$file")/$header ]] && continue
        module_of "src/$header"
        to=$REPLY kind=modulo
        if [[ -z $to && $file != src/* ]]; then
            test_folder_of "tests/$header"
            to=$REPLY kind=cartella
        fi
        if [[ -n $to ]]; then
            [[ $to == "$from" || ${uses_of[$from]} == *",$to,"* ]] ||
                layering+=("$file:$line: $from non può includere $header ($kind $to)")
            continue
        fi
        package_of "$header"
        pkg=$REPLY
        if [[ -z $pkg ]]; then
            layering+=("$file:$line: $header non è di nessun modulo, cartella né pacchetto di cmake/modules.txt")
        elif ! may_use_package "$from" "$pkg" "$file" "$row_pkgs"; then
            layering+=("$file:$line: $from non può includere $header (pacchetto $pkg)")
        fi
    done < <(grep -rnE --include='*.h' --include='*.cpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${roots[@]}" | sort -t: -k1,1 -k2,2n)
fi
if [[ ${#layering[@]} -gt 0 ]]; then
    echo "Inclusioni fuori dagli strati di cmake/modules.txt:" >&2
    printf '%s\n' "${layering[@]}" >&2
    status=1
fi
exit $status
