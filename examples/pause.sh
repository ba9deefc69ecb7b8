#!/bin/sh
# Waits for Enter so that a command's output can be read before the menu returns.
printf '\nPress Enter to return to the menu. '
read -r _ </dev/tty || true
