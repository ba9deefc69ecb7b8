#!/usr/bin/env bash
# Formats each manual page given and fails on any warning groff or man gives.
# Exit 77 (skipped) when man or groff is not installed.
set -uo pipefail
if ! command -v man >/dev/null || ! command -v groff >/dev/null; then
    echo "man or groff not installed: manual pages not checked"
    exit 77
fi
# man-db's sandbox may be refused inside containers; the pages are ours.
export MAN_DISABLE_SECCOMP=1
failed=0
for page in "$@"; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    status=$?
    if [ $status -ne 0 ] || [ -n "$warnings" ]; then
        echo "FAIL ${page##*/} (exit $status)"
        [ -n "$warnings" ] && printf '%s\n' "$warnings"
        failed=1
    else
        echo "ok   ${page##*/}"
    fi
done
exit $failed
