#!/usr/bin/env bash
# The bash completion of telvik-cli: commands, every command's "-h" and "--", option values
# after a space or an "=".
#   completion_test.sh COMPLETION_FILE
# Exit 77 (skipped) without bash-completion.
set -u
file=$1
lib=/usr/share/bash-completion/bash_completion
[[ -r $lib ]] || { echo "bash-completion not installed: skipped"; exit 77; }

# What the completion offers for the words given (the last one is being completed), one line.
offered() {
    bash -c 'source "$1"; source "$2"; shift 2
             COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
             _telvik_cli telvik-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
             ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}"' _ "$lib" "$file" telvik-cli "$@" | sort | tr '\n' ' '
}
failed=0
check() { # expected (sorted, space-separated), words...
    local expected=$1; shift
    local got
    got=$(offered "$@")
    if [[ $got != "$expected" ]]; then
        echo "FAIL: telvik-cli $*: offered «$got», expected «$expected»"
        failed=1
    fi
}

check "decode " de
check "--version " --v
check "ita2 us " decode --codeset ""
check "ita2 us " decode --codeset=
check "ita2 " encode --codeset=i
check "classic robust " decode --receiver=
check "" decode --mark=
check "" encode --level ""
for command in decode skim encode adif cabrillo rig; do
    words=" $(offered "$command" -)"
    [[ $words == *" -- "* ]] || { echo "FAIL: $command does not offer --: $words"; failed=1; }
    [[ $words == *" -h "* ]] || { echo "FAIL: $command does not offer -h: $words"; failed=1; }
done
[[ $failed == 0 ]] && echo ok
exit $failed
