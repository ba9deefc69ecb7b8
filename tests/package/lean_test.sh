#!/usr/bin/env bash
# No program uses the C++ streams or locales: their start-up work and pages
# would be the largest part of a program's memory.
#
#   lean_test.sh BIN_DIR
set -uo pipefail
bin=$1
if ! command -v nm >/dev/null; then
    echo "nm not installed: not checked"
    exit 77
fi
failures=0
for p in portswap quarcfg quaredt quarlbl quarlo quarlo-plain; do
    used=$(nm -C "$bin/$p" | grep -E 'std::(locale|ios_base|basic_ios|basic_filebuf|basic_streambuf)' |
        head -n 3)
    if [ -n "$used" ]; then
        printf 'FAIL: %s uses streams or locales:\n%s\n' "$p" "$used"
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] && echo "no program uses streams or locales"
[ $failures -eq 0 ]
