#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree as a packager
# does (dpkg-buildpackage, the unit tests left out), checks it with lintian,
# unpacks it into a scratch root and runs the installed programs from there
# (debian/tests/programs).
#
#   package_test.sh SOURCE_DIR VERSION
#
# Exit 77 (skipped) on a system without dpkg.
set -uo pipefail
umask 022

source=$1
version=$2

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg >/dev/null; then
    echo "dpkg not installed: package not checked"
    exit 77
fi
for tool in dh:debhelper lintian:lintian; do
    command -v "${tool%%:*}" >/dev/null ||
        { echo "FAIL: ${tool#*:} is not installed (scripts/deps installs it)"; exit 1; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quarlodeck-package.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# --- the package -------------------------------------------------------------

# The source tree without its build folders, as a fresh clone has it.
tree=$scratch/src/quarlodeck
mkdir -p "$tree"
tar -C "$source" --exclude='./build*' --exclude=./.git --exclude=./.cache --exclude='./obj-*' \
    -cf - . | tar -C "$tree" -xf - || { echo "FAIL: copying the source tree"; exit 1; }
if ! (cd "$tree" && DEB_BUILD_OPTIONS=nocheck \
    dpkg-buildpackage -us -uc -Pnocheck -j4 >"$scratch/build.log" 2>&1); then
    tail -n 40 "$scratch/build.log"
    echo "FAIL: dpkg-buildpackage"
    exit 1
fi
arch=$(dpkg --print-architecture)
deb=$scratch/src/quarlodeck_${version}_${arch}.deb
if [ ! -f "$deb" ]; then
    ls -l "$scratch/src"
    echo "FAIL: no $(basename "$deb")"
    exit 1
fi

[ "$(dpkg-deb -f "$deb" Package)" = quarlodeck ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version field"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture field"
[ "$(dpkg-deb -f "$deb" Suggests)" = cups-client ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"
# A lean runtime: the C++ runtime is linked in, and the package needs the C
# library alone.
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends =~ ^libc6(\ \(\>=\ [0-9.]+\))?$ ]] || fail "Depends: $depends (more than libc6)"

root=$scratch/root
dpkg -x "$deb" "$root" || { echo "FAIL: dpkg -x"; exit 1; }
bin=$root/usr/bin
share=$root/usr/share/quarlodeck

programs="portswap quarcfg quaredt quarlbl quarlo quarlo-plain"
[ "$(ls "$bin" | LC_ALL=C sort | tr '\n' ' ')" = "$programs " ] ||
    fail "usr/bin holds: $(ls "$bin" | tr '\n' ' ')"
needed=$(for p in $programs; do readelf -d "$bin/$p"; done |
    sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -v '^ld-linux' | LC_ALL=C sort -u | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || fail "the programs load $needed, more than the C library"

for f in man1/quarlo.1.gz man1/quarlo-plain.1.gz man1/quaredt.1.gz man1/quarlbl.1.gz \
    man1/portswap.1.gz man1/quarcfg.1.gz man5/quarlo.cfg.5.gz man5/quarlodeck-pc.5.gz; do
    gzip -t "$root/usr/share/man/$f" 2>/dev/null || fail "manual page $f"
done
for f in "$source"/examples/*; do
    name=$(basename "$f")
    cmp -s "$f" "$share/$name" || fail "share/quarlodeck/$name differs from examples/$name"
done
[ "$(ls "$share" | wc -l)" -eq "$(ls "$source/examples" | wc -l)" ] ||
    fail "share/quarlodeck holds: $(ls "$share" | tr '\n' ' ')"
[ -x "$share/pause.sh" ] || fail "pause.sh is not executable"

# The licence and the changelog, where Debian's tools look for them.
doc=$root/usr/share/doc/quarlodeck
grep -qF "$(sed -n 5p "$source/LICENSE")" "$doc/copyright" 2>/dev/null ||
    fail "usr/share/doc/quarlodeck/copyright does not hold the licence"
[ "$(zcat "$doc/changelog.gz" 2>/dev/null | head -n 1)" = "quarlodeck ($version) unstable; urgency=medium" ] ||
    fail "usr/share/doc/quarlodeck/changelog.gz does not start with version $version"

# Built with the hardening flags (bound at start, fortified calls), without
# the compiler's .comment, and with no trace of the folder it was built in
# (another folder gives the same package).
for p in $programs; do
    grep -qF '.comment' <<<"$(readelf -S "$bin/$p")" && fail "$p keeps a .comment section"
    grep -q 'FLAGS.*BIND_NOW' <<<"$(readelf -d "$bin/$p")" || fail "$p is not linked with -z now"
done
grep -q '__[a-z]*_chk' <<<"$(readelf -W --dyn-syms "$bin/quarlo")" ||
    fail "quarlo calls no fortified function"
for f in "$scratch"/src/*.deb; do
    dpkg-deb --fsys-tarfile "$f" | grep -aqF "$scratch" && fail "$(basename "$f") names the build folder"
done

# lintian, on the source package and the binary one: no error and no warning.
# Its own temporary files (which it leaves) go with the scratch folder.
lintian_out=$(TMPDIR=$scratch lintian --tag-display-limit 0 "$scratch"/src/quarlodeck_"${version}"_"${arch}".changes 2>&1 |
    grep -v 'running with root privileges')
if grep -q '^[EW]: ' <<<"$lintian_out"; then
    printf '%s\n' "$lintian_out"
    fail "lintian reports errors or warnings"
fi

# --- the installed programs ---------------------------------------------------

bash "$source/debian/tests/programs" "$root" || fail "the programs of the package"

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package $(basename "$deb") builds, passes lintian, installs and runs"
