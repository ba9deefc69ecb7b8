#!/usr/bin/env bash
# Makes the Debian package of the build, unpacks it into a scratch root and
# runs the installed programs from there.
#
#   package_test.sh BUILD_DIR VERSION SOURCE_DIR CPACK [CHECKS]
#
# CHECKS lists, comma-separated, what the build was made with: "hardened"
# (the hardening flags), "lean" (the C++ runtime linked in).
#
# Exit 77 (skipped) on a system without dpkg.
set -uo pipefail
# The programs refuse a settings file that others may write.
umask 022

build=$1
version=$2
source=$3
cpack=$4
checks=",${5:-},"
here=$source/tests/package

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg >/dev/null; then
    echo "dpkg not installed: package not checked"
    exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarlodeck-package.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- the package -------------------------------------------------------------

if ! "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" \
    >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/out/quarlodeck_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    ls -l "$scratch/out"
    echo "FAIL: no $(basename "$deb")"
    exit 1
fi

[ "$(dpkg-deb -f "$deb" Package)" = quarlodeck ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version field"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture field"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The package names of Depends, one a line.
depends_names=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')

root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
bin=$root/usr/bin
share=$root/usr/share/quarlodeck

# Exactly the six programs, and every library they load declared.
programs="portswap quarcfg quaredt quarlbl quarlo quarlo-plain"
[ "$(ls "$bin" | LC_ALL=C sort | tr '\n' ' ')" = "$programs " ] ||
    fail "usr/bin holds: $(ls "$bin" | tr '\n' ' ')"
# A lean runtime: the C++ runtime is linked in, and nothing else is loaded
# than the C library.
needed=$(for p in $programs; do readelf -d "$bin/$p"; done |
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | LC_ALL=C sort -u | tr '\n' ' ')
if [[ $checks == *,lean,* ]]; then
    for lib in $needed; do
        case $lib in
            libc.so.6 | ld-linux*.so.*) ;;
            *) fail "the programs load $lib, more than the C library" ;;
        esac
    done
fi
declare -A package_of=([libc.so.6]=libc6 [libm.so.6]=libc6 [libstdc++.so.6]=libstdc++6
    [libgcc_s.so.1]=libgcc-s1 [libncursesw.so.6]=libncursesw6 [libtinfo.so.6]=libtinfo6)
for lib in $(for p in $programs; do readelf -d "$bin/$p"; done |
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u); do
    pkg=${package_of[$lib]:-}
    [[ $lib == ld-linux*.so.* ]] && pkg=libc6
    if [ -z "$pkg" ]; then
        fail "the programs load $lib, which no declared package is known to provide"
    elif ! grep -qxF "$pkg" <<<"$depends_names"; then
        fail "$lib is loaded but $pkg is not in Depends"
    fi
done

for f in man1/quarlo.1.gz man1/quarlo-plain.1.gz man1/quaredt.1.gz man1/quarlbl.1.gz \
    man1/portswap.1.gz man1/quarcfg.1.gz man5/quarlo.cfg.5.gz man5/quarlodeck-pc.5.gz; do
    gzip -t "$root/usr/share/man/$f" 2>/dev/null || fail "manual page $f"
done
for f in "$source"/examples/*; do
    name=$(basename "$f")
    cmp -s "$f" "$share/$name" || fail "share/quarlodeck/$name differs from examples/$name"
done
[ -x "$share/pause.sh" ] || fail "pause.sh is not executable"
[ "$(head -c 2 "$share/pause.sh")" = "#!" ] || fail "pause.sh has no #! line"

# The licence and the changelog, where Debian's tools look for them.
doc=$root/usr/share/doc/quarlodeck
grep -qF "$(head -n 3 "$source/LICENSE" | tail -n 1)" "$doc/copyright" 2>/dev/null ||
    fail "usr/share/doc/quarlodeck/copyright does not hold the licence"
[ "$(zcat "$doc/changelog.gz" 2>/dev/null | head -n 1)" = "quarlodeck ($version) unstable; urgency=medium" ] ||
    fail "usr/share/doc/quarlodeck/changelog.gz does not start with version $version"

# Built with the hardening flags (bound at start, fortified calls), without
# the compiler's .comment.
for p in $programs; do
    grep -qF '.comment' <<<"$(readelf -S "$bin/$p")" && fail "$p keeps a .comment section"
done
if [[ $checks == *,hardened,* ]]; then
    for p in $programs; do
        grep -q 'FLAGS.*BIND_NOW' <<<"$(readelf -d "$bin/$p")" ||
            fail "$p is not linked with -z now"
    done
    grep -q '__[a-z]*_chk' <<<"$(readelf -W --dyn-syms "$bin/quarlo")" ||
        fail "quarlo calls no fortified function"
fi

# lintian: no error and no warning.
if command -v lintian >/dev/null; then
    # Its own temporary files (which it leaves) go with the scratch folder.
    lintian_out=$(TMPDIR=$scratch lintian --no-tag-display-limit "$deb" 2>&1 |
        grep -v 'running with root privileges')
    if grep -q '^[EW]: ' <<<"$lintian_out"; then
        printf '%s\n' "$lintian_out"
        fail "lintian reports errors or warnings"
    fi
else
    fail "lintian is not installed (scripts/deps installs it)"
fi

# --- the installed programs, on a headless hosted PC ---------------------------

mkdir -m 700 "$scratch/state"
# run_pc CWD "KEYS" "MORE INI LINES" PROGRAM ARGS...: stdout in $scratch/out.txt,
# screens in $scratch/screen.txt, exit code in $status.
run_pc() {
    local cwd=$1 keys=$2 extra=$3
    shift 3
    printf '[video]\ndisplay = headless\n[headless]\nkeys = %s\nscreen = %s\n[state]\ndir = %s\n%b' \
        "$keys" "$scratch/screen.txt" "$scratch/state" "$extra" >"$scratch/pc.ini"
    (cd "$cwd" && env -u COMSPEC -u NO_COLOR QUARLO_PC="$scratch/pc.ini" "$@" \
        </dev/null >"$scratch/out.txt" 2>"$scratch/err.txt")
    status=$?
}
# screen_has LABEL TEXT: the screen dump LABEL shows TEXT.
screen_has() {
    sed -n "/^screen $1\$/,/^attributes\$/p" "$scratch/screen.txt" | grep -qF -- "$2"
}

# The start-up check: two arguments are refused with the usage text.
run_pc "$scratch" "" "" "$bin/quarlo-plain" one two
[ $status -eq 1 ] || fail "quarlo-plain with two arguments: exit $status"
[ "$(cat "$scratch/out.txt")" = $'\nUSAGE ERROR, Usage is\n QUARLO configfile' ] ||
    fail "quarlo-plain usage text: $(cat -A "$scratch/out.txt")"

# Both builds on the installed example menu, drive C being its folder.
# Without a menu file, standard error says where the installed example is.
mkdir "$scratch/empty"
run_pc "$scratch/empty" "" "" "$bin/quarlo-plain"
grep -qF "there is no menu file $scratch/empty/QUARLO.CFG; make one with: quarcfg new" \
    "$scratch/err.txt" && grep -qF "copy the example menu from $root/usr/share/quarlodeck)" \
    "$scratch/err.txt" || fail "quarlo-plain without a menu file: $(cat "$scratch/err.txt")"
title=$("$bin/quarcfg" show "$share/QUARLO.CFG" | sed -n 's/^\*|//p')
[ -n "$title" ] || fail "installed quarcfg cannot show the example menu"
drive_c="[drives]\nC = $share\n"
for program in quarlo-plain quarlo; do
    run_pc "$share" "<Snap><Esc>y" "$drive_c" "$bin/$program"
    [ $status -eq 0 ] || fail "$program, Esc y: exit $status $(cat "$scratch/err.txt")"
    screen_has "snap 1" "$title" || fail "$program does not show the title '$title'"
    screen_has "snap 1" "PATH=C:\\QUARLO.CFG" || fail "$program does not show its path"
done

# F9, then F1 in the selection field: the installed help file is found.
help_line=$(tr -d '\r' <"$share/QUAREDT.HLP" | sed -n '/^<select  >/{n;p;q}')
run_pc "$share" "<F9><F1><Snap><Esc><Esc><Esc>y" "$drive_c" "$bin/quarlo"
[ $status -eq 0 ] || fail "quarlo, F9 F1: exit $status $(cat "$scratch/err.txt")"
screen_has "snap 1" "$help_line" || fail "F1 in the maintenance screen does not show '$help_line'"
cmp -s "$source/examples/QUARLO.CFG" "$share/QUARLO.CFG" ||
    fail "leaving the maintenance screen without F2 changed the menu file"

# A menu made by the installed quarcfg, its label printed by the installed
# quarlbl into a file, then, after the installed portswap, into LPT2's file.
"$bin/quarcfg" new "$scratch/LABEL.CFG" "$here/label-menu.txt" || fail "quarcfg new"
printers="[printers]\nlpt1 = $scratch/lpt1.out\nlpt2 = $scratch/lpt2.out\n"
run_pc "$scratch" "" "$printers" "$bin/quarlbl" LABEL.CFG n
[ $status -eq 0 ] || fail "quarlbl: exit $status $(cat "$scratch/err.txt")"
cmp "$here/label-n.expected" "$scratch/lpt1.out" || fail "the label printed on LPT1"
run_pc "$scratch" "" "$printers" "$bin/portswap"
grep -q "LPT1 and LPT2 addresses swapped." "$scratch/out.txt" || fail "portswap message"
run_pc "$scratch" "" "$printers" "$bin/quarlbl" LABEL.CFG N
[ $status -eq 0 ] || fail "quarlbl after portswap: exit $status $(cat "$scratch/err.txt")"
cmp "$here/label-n.expected" "$scratch/lpt2.out" || fail "the label printed on LPT2 after portswap"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package $(basename "$deb") installs and runs"
