#!/usr/bin/env bash
# Pastes the shell blocks of the README's "A first menu" in order, as a
# reader would from the source tree, into one shell with a scratch home.
# Interactive steps end at once: the menu runs headless and leaves on Esc Y,
# the editor is a stand-in, and scripts/demo is the build already made.
#
#   readme_test.sh SOURCE_DIR BIN_DIR
set -uo pipefail
# The programs refuse a settings file that others may write.
umask 022
source=$1
bin=$2

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarlodeck-readme.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT

# A source tree as a fresh clone shows it after scripts/demo.
tree=$scratch/quarlodeck
mkdir -p "$tree/scripts" "$tree/build" "$scratch/home" "$scratch/shims"
ln -s "$source/examples" "$tree/examples"
ln -s "$bin" "$tree/build/bin"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/demo"
printf '#!/bin/sh\nsed -i "s/My first menu/My edited menu/" "$1"\n' >"$scratch/shims/vi"
chmod +x "$tree/scripts/demo" "$scratch/shims/vi"
printf '[video]\ndisplay = headless\n[headless]\nkeys = <Esc>y\n[state]\ndir = %s\n' \
    "$scratch/state" >"$scratch/pc.ini"
mkdir -m 700 "$scratch/state"

blocks=$(awk '
    /^## / { inside = ($0 == "## A first menu") }
    inside && /^```sh$/ { code = 1; next }
    inside && /^```$/ { code = 0; next }
    inside && code { print }' "$source/README.md")
if [ -z "$blocks" ]; then
    echo "FAIL: no shell blocks under \"A first menu\""
    exit 1
fi

(cd "$tree" && env -i HOME="$scratch/home" PATH="$scratch/shims:/usr/bin:/bin" \
    QUARLO_PC="$scratch/pc.ini" TERM=dumb bash -e -c "$blocks" \
    >"$scratch/out.txt" 2>&1)
status=$?
if [ $status -ne 0 ]; then
    echo "--- blocks"
    printf '%s\n' "$blocks"
    echo "--- output"
    cat "$scratch/out.txt"
    echo "FAIL: the README's first-menu blocks ended with status $status"
    exit 1
fi
title=$("$bin/quarcfg" show "$scratch/home/menus/QUARLO.CFG" | head -n 1)
if [ "$title" != "*|My edited menu" ]; then
    echo "FAIL: the menu made by the walkthrough shows '$title'"
    exit 1
fi
echo "the README's first menu works when pasted in order"
