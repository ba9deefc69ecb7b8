#!/usr/bin/env bash
# The set-up scripts where a fresh machine differs from ours: a source tree
# that is not a git checkout, a user without sudo, no graphical display.
# Each runs a copy of the script in a scratch tree, with stand-ins for the
# commands it must or must not reach.
#
#   scripts_test.sh SOURCE_DIR
set -uo pipefail
source=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarlodeck-scripts.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# tree NAME: a scratch source tree holding the scripts and .clang-format.
tree() {
    mkdir -p "$scratch/$1/scripts"
    cp "$source"/scripts/* "$scratch/$1/scripts/"
    cp "$source/.clang-format" "$scratch/$1/"
    echo "$scratch/$1"
}

# --- The format check without git: it finds the files itself, leaves the
# build folders alone, and never waits on its standard input.
t=$(tree format)
mkdir -p "$t/src/a" "$t/build/x"
printf 'int f() {\n    return 1;\n}\n' >"$t/src/a/good.cpp"
printf 'int g() {\n    return 2;\n}\n' >"$t/src/a/good.h"
printf 'int h(){return 3;}\n' >"$t/build/x/generated.cpp"
# An input that never ends: clang-format reading it would wait for ever.
mkfifo "$scratch/input"
exec 3<>"$scratch/input"
timeout 20 "$t/scripts/format" --check <&3 >"$scratch/out" 2>&1
status=$?
[ $status -eq 0 ] || fail "format --check of a formatted tree without git: status $status: $(cat "$scratch/out")"
printf 'int h(){return 3;}\n' >"$t/src/a/bad.cpp"
timeout 20 "$t/scripts/format" --check <&3 >"$scratch/out" 2>&1
status=$?
[ $status -eq 1 ] || fail "format --check of a misformatted file without git: status $status"
grep -q 'src/a/bad.cpp' "$scratch/out" || fail "format --check did not name src/a/bad.cpp: $(cat "$scratch/out")"
grep -q 'generated.cpp' "$scratch/out" && fail "format --check looked into build/"
e=$(tree empty)
timeout 20 "$e/scripts/format" --check <&3 >"$scratch/out" 2>&1
status=$?
[ $status -eq 1 ] || fail "format --check without C++ files: status $status (124: it waited on its input)"
grep -q 'no C++ files' "$scratch/out" || fail "format --check without files said: $(cat "$scratch/out")"
exec 3>&-

# --- A user other than root without sudo: the packages are missing; deps
# says what to do and stops before apt-get.
d=$(tree deps)
shims=$scratch/shims
mkdir -p "$shims"
for c in bash env grep cut mktemp tail rm cat dirname; do ln -s "$(command -v $c)" "$shims/$c"; done
printf '#!/bin/sh\ncase "$1" in -u) echo 1000 ;; -un) echo ann ;; *) echo "uid=1000(ann)" ;; esac\n' >"$shims/id"
printf '#!/bin/sh\nexit 1\n' >"$shims/dpkg-query"
printf '#!/bin/sh\necho "$@" >>"%s/apt-calls"\n' "$scratch" >"$shims/apt-get"
chmod +x "$shims/id" "$shims/dpkg-query" "$shims/apt-get"
for mode in "" programs package; do
    env -i PATH="$shims" "$shims/bash" "$d/scripts/deps" $mode >"$scratch/out" 2>&1
    status=$?
    [ $status -eq 1 ] || fail "deps $mode without sudo: status $status: $(cat "$scratch/out")"
    grep -q 'as root' "$scratch/out" && grep -q 'install sudo' "$scratch/out" ||
        fail "deps $mode without sudo said: $(cat "$scratch/out")"
    grep -q 'command not found' "$scratch/out" && fail "deps $mode: $(cat "$scratch/out")"
done
[ -e "$scratch/apt-calls" ] && fail "deps without sudo ran apt-get $(cat "$scratch/apt-calls")"

# --- The package group installs debian/control's Build-Depends.
build_depends=$(awk '/^Build-Depends:/ { on = 1; sub(/^Build-Depends:/, "") }
    on && /^[A-Z]/ && !/^Build-Depends:/ { on = 0 } on' "$source/debian/control" |
    tr ',' '\n' | sed 's/^ *//; s/[ (<].*//; s/^debhelper-compat$/debhelper/' | grep .)
group=$(sed -n '/^programs=(/,/^everything=/p' "$source/scripts/deps")
[ -n "$build_depends" ] || fail "no Build-Depends read from debian/control"
for p in $build_depends; do
    grep -qw -- "$p" <<<"$group" || fail "scripts/deps package does not install $p (debian/control)"
done

# --- DOSBox without a display: a message at once, before building anything.
r=$(tree dosrun)
printf '#!/bin/sh\necho called >"%s/deps-called"\n' "$scratch" >"$r/scripts/deps"
env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$r/scripts/dos" run </dev/null >"$scratch/out" 2>&1
status=$?
[ $status -eq 1 ] || fail "dos run without a display: status $status"
grep -q 'graphical display' "$scratch/out" || fail "dos run without a display said: $(cat "$scratch/out")"
[ -e "$scratch/deps-called" ] && fail "dos run without a display went on to install and build"

[ $failures -eq 0 ] || exit 1
echo "the set-up scripts work without git, sudo or a display"
